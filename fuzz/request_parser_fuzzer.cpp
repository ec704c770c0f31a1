// Feeds arbitrary bytes to the request-line and header-block parsers and checks what they promise
// of a parse: where lines end, that no field crosses a line, and that every name can be found
// again in any letter case.
#include "support/check.hpp"
#include "web/http_message.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>

namespace {

using fuzz::require;

// True when `text` contains none of the bytes in `bytes`. An empty `bytes` makes it true for any
// text.
bool lacks(std::string_view text, std::string_view bytes) {
  return text.find_first_of(bytes) == std::string_view::npos;
}

// Changes only the ASCII letters and leaves every other byte as it is. For example, "Content-Type"
// becomes "CONTENT-TYPE" with `upper` set and "content-type" without it.
std::string with_case(std::string text, bool upper) {
  for (auto& c : text) {
    if (upper && c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
    else if (!upper && c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

void check_header(const web::CaseInsensitiveMultimap& header) {
  for (const auto& [name, value] : header) {
    require(lacks(name, std::string_view(":\n", 2)), "a field name holds a colon or line feed");
    require(lacks(value, "\n"), "a field value crosses a line");
    // Both the all-lower and the all-upper form must hash and count like the stored name. A lookup
    // in any case then finds every field that shares the name, duplicates included.
    for (const bool upper : {false, true}) {
      const auto variant = with_case(name, upper);
      require(web::CaseInsensitiveHash()(variant) == web::CaseInsensitiveHash()(name),
              "names equal but for case hash differently");
      require(header.count(variant) == header.count(name), "a name is lost in another case");
    }
  }
}

void parse_request(const std::string& input) {
  std::istringstream stream(input);
  std::string method, path, query_string, version;
  web::CaseInsensitiveMultimap header;
  // Only a parse that reports success is checked; a rejected input just returns.
  if (!web::RequestMessage::parse(stream, method, path, query_string, version, header))
    return;
  require(!input.empty(), "an empty input parsed as a request");
  require(lacks(method, " \n"), "the method holds a blank or line feed");
  require(lacks(path, " \n"), "the path holds a blank or line feed");
  require(lacks(query_string, " \n"), "the query string holds a blank or line feed");
  require(lacks(version, "\n"), "the version crosses a line");
  // The request line runs to the first line feed, or to the input's end when there is none; the
  // `min` clamps `npos`. For example, "GET /a?x HTTP/1.1\r\n" gives "GET /a?x HTTP/1.1\r".
  const auto line_end = input.find('\n');
  const std::string_view request_line(input.data(), std::min(line_end, input.size()));
  // The query string is left out, so the path must follow the method and one blank directly. In
  // the example above, that is "GET /a".
  require(request_line.starts_with(method + ' ' + path), "method and path are not the line's");
  require(request_line.find(" HTTP/") != std::string_view::npos, "no protocol was read");
  check_header(header);
}

void parse_header(const std::string& input) {
  std::istringstream stream(input);
  // The header parser gets the whole input, first line included, so it also meets lines that are
  // not fields.
  const auto header = web::HttpHeader::parse(stream);
  check_header(header);
  // Each field needs a colon, so the colon count bounds the fields. For example, "a:1\nb:2" can
  // yield at most 2.
  require(header.size() <= static_cast<std::size_t>(std::count(input.begin(), input.end(), ':')),
          "more fields than colons");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  // Each parser gets its own stream over the same bytes, so neither sees where the other stopped.
  parse_request(input);
  parse_header(input);
  return 0;
}
