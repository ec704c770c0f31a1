/*
 * Tests the case-insensitive name comparison and hash behind web::CaseInsensitiveMultimap, and the
 * two stream parsers built on it. HttpHeader::parse reads "name: value" lines into the multimap;
 * RequestMessage::parse splits the request line into method, path, query and version before
 * reading the header. The expected values pin exact boundaries: where a value starts, which line
 * ends the header, and which output fields a failed parse leaves untouched.
 */
#include "web/http_message.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using web::CaseInsensitiveMultimap;

// Only A-Z and a-z are folded; strings of different length never match, and two empty strings do.
TEST(CaseInsensitiveEqual, FoldsOnlyAsciiLetters) {
  EXPECT_TRUE(web::case_insensitive_equal("Content-Length", "content-LENGTH"));
  EXPECT_TRUE(web::case_insensitive_equal("", ""));
  EXPECT_FALSE(web::case_insensitive_equal("Content-Length", "Content-Lengt"));
  EXPECT_FALSE(web::case_insensitive_equal("\xC4", "\xE4")); // Latin-1 letters are not folded
  EXPECT_FALSE(web::case_insensitive_equal("@", "`"));       // 0x40 and 0x60 differ by case bit
}

// A one-byte name hashes to its lowercased byte plus 0x9E3779B9: "a" is 0x61, giving 0x9E377A1A,
// and "A" folds to the same value. The empty name hashes to 0.
TEST(CaseInsensitiveHash, GivesTheWorkedValues) {
  const web::CaseInsensitiveHash hash;
  EXPECT_EQ(hash(""), 0u);
  EXPECT_EQ(hash("a"), 0x9E377A1Au);
  EXPECT_EQ(hash("A"), 0x9E377A1Au);
  for (const char* name : {"Host", "host", "HOST"})
    EXPECT_EQ(hash(name), 0x28253C856A598u) << name;
  EXPECT_EQ(hash("Content-Length"), hash("content-length"));
}

TEST(CaseInsensitiveHash, WidensByteFFToAllBitsSet) {
  // h = 0 ^ (0xFFFFFFFFFFFFFFFF + 0x9E3779B9) wraps to 0x9E3779B8.
  EXPECT_EQ(web::CaseInsensitiveHash{}("\xFF"), 0x9E3779B8u);
  // Byte 0xFE, unlike 0xFF, enters the sum as its unsigned value.
  EXPECT_EQ(web::CaseInsensitiveHash{}("\xFE"), 0xFEu + 0x9E3779B9u);
}

struct HeaderLineCase {
  const char* block;
  std::vector<std::pair<std::string, std::string>> entries;
};

class HttpHeaderParse : public testing::TestWithParam<HeaderLineCase> {};

// Every expected name must be found, and the stored key keeps the spelling it had in the text.
TEST_P(HttpHeaderParse, CutsNamesAndValues) {
  std::istringstream stream(GetParam().block);
  const auto header = web::HttpHeader::parse(stream);
  ASSERT_EQ(header.size(), GetParam().entries.size());
  for (const auto& [name, value] : GetParam().entries) {
    const auto it = header.find(name);
    ASSERT_NE(it, header.end()) << name;
    EXPECT_EQ(it->first, name);
    EXPECT_EQ(it->second, value);
  }
}

// One trailing CR is removed ("b\r\r" keeps one), leading spaces but not tabs are stripped from
// the value, trailing blanks stay, a space before the colon stays in the name, and only the first
// colon splits the line. A line ending right at its colon adds no entry, but "X:   " adds an empty
// value.
INSTANTIATE_TEST_SUITE_P(Lines, HttpHeaderParse,
                         testing::Values(HeaderLineCase{"Host: alpha\r\n\r\n", {{"Host", "alpha"}}},
                                         HeaderLineCase{"Host: alpha\n", {{"Host", "alpha"}}},
                                         HeaderLineCase{"Host:alpha\r\n", {{"Host", "alpha"}}},
                                         HeaderLineCase{"X:   \r\n", {{"X", ""}}},
                                         HeaderLineCase{"X:\n", {}}, HeaderLineCase{"X:", {}},
                                         HeaderLineCase{"X :v\r\n", {{"X ", "v"}}},
                                         HeaderLineCase{"A: b: c\r\n", {{"A", "b: c"}}},
                                         HeaderLineCase{"A:\tb\r\n", {{"A", "\tb"}}},
                                         HeaderLineCase{"A: b  \r\n", {{"A", "b  "}}},
                                         HeaderLineCase{"A: b\r\r\n", {{"A", "b\r"}}},
                                         HeaderLineCase{": empty name\r\n", {{"", "empty name"}}},
                                         HeaderLineCase{"", {}}));

// Both spellings are kept and found by a lookup in a third spelling; their order is not checked,
// hence the sort.
TEST(HttpHeader, KeepsRepeatedNamesAsSeparateEntries) {
  std::istringstream stream("Cookie: a\r\ncookie: b\r\n\r\n");
  const auto header = web::HttpHeader::parse(stream);
  const auto [first, last] = header.equal_range("COOKIE");
  std::vector<std::string> values;
  for (auto it = first; it != last; ++it)
    values.push_back(it->second);
  std::sort(values.begin(), values.end());
  EXPECT_EQ(values, (std::vector<std::string>{"a", "b"}));
}

// The blank line after "A: 1" is consumed and ends parsing, leaving the following text unread in
// the stream.
TEST(HttpHeader, StopsAtTheFirstLineWithoutAColon) {
  std::istringstream stream("A: 1\r\n\r\nB: 2\r\nrest");
  const auto header = web::HttpHeader::parse(stream);
  EXPECT_EQ(header.size(), 1u);
  std::string unread;
  std::getline(stream, unread, '\0');
  EXPECT_EQ(unread, "B: 2\r\nrest");
}

struct RequestLineCase {
  const char* line;
  bool ok;
  const char* method;
  const char* path;
  const char* query_string; // "<unchanged>" when the parser must not touch it
  const char* version;
};

class RequestMessageParse : public testing::TestWithParam<RequestLineCase> {};

// The header starts with an "Old" entry: a successful parse replaces it with the single parsed
// Host entry, and a failed one leaves it. Fields are assigned as the line is split, so a failure
// keeps the outputs set before it.
TEST_P(RequestMessageParse, SplitsTheRequestLine) {
  const auto& c = GetParam();
  std::istringstream stream(std::string(c.line) + "Host: h\r\n\r\n");
  std::string method = "<unchanged>", path = "<unchanged>", query_string = "<unchanged>",
              version = "<unchanged>";
  CaseInsensitiveMultimap header{{"Old", "entry"}};
  EXPECT_EQ(web::RequestMessage::parse(stream, method, path, query_string, version, header), c.ok);
  EXPECT_EQ(method, c.method);
  EXPECT_EQ(path, c.path);
  EXPECT_EQ(query_string, c.query_string);
  EXPECT_EQ(version, c.version);
  if (c.ok) {
    ASSERT_EQ(header.size(), 1u);
    EXPECT_EQ(header.find("host")->second, "h");
  } else {
    EXPECT_EQ(header.count("Old"), 1u);
  }
}

// Worked cases: the query begins after the first '?', so "/a?b?c" gives "b?c"; '#' stays in the
// path; a line ending in LF without CR loses its last byte, giving version "1."; the protocol must
// be exactly "HTTP/"; a double space leaves an empty path and fails.
INSTANTIATE_TEST_SUITE_P(
    Lines, RequestMessageParse,
    testing::Values(
        RequestLineCase{"GET / HTTP/1.1\r\n", true, "GET", "/", "<unchanged>", "1.1"},
        RequestLineCase{"GET /a/b?x=1&y=2 HTTP/1.0\r\n", true, "GET", "/a/b", "x=1&y=2", "1.0"},
        RequestLineCase{"GET /a? HTTP/1.1\r\n", true, "GET", "/a", "", "1.1"},
        RequestLineCase{"GET /a?b?c HTTP/1.1\r\n", true, "GET", "/a", "b?c", "1.1"},
        RequestLineCase{"GET /a#frag HTTP/1.1\r\n", true, "GET", "/a#frag", "<unchanged>", "1.1"},
        RequestLineCase{"GET / HTTP/1.1\n", true, "GET", "/", "<unchanged>", "1."},
        RequestLineCase{"POST /x HTTP/\r\n", true, "POST", "/x", "<unchanged>", ""},
        RequestLineCase{"GET /index.html\r\n", false, "GET", "<unchanged>", "<unchanged>",
                        "<unchanged>"},
        RequestLineCase{"GET / http/1.1\r\n", false, "GET", "/", "<unchanged>", "<unchanged>"},
        RequestLineCase{"GET / FTP/1.1\r\n", false, "GET", "/", "<unchanged>", "<unchanged>"},
        RequestLineCase{"GET /?q HTTP1.1\r\n", false, "GET", "/", "q", "<unchanged>"},
        RequestLineCase{"GET  / HTTP/1.1\r\n", false, "GET", "", "<unchanged>", "<unchanged>"},
        RequestLineCase{"NOSPACE\r\n", false, "<unchanged>", "<unchanged>", "<unchanged>",
                        "<unchanged>"}));

TEST(RequestMessage, FailsOnAnEmptyStream) {
  std::istringstream stream;
  std::string method, path, query_string, version;
  CaseInsensitiveMultimap header;
  EXPECT_FALSE(web::RequestMessage::parse(stream, method, path, query_string, version, header));
}

TEST(RequestMessage, ALastQuestionMarkIsOrdinaryText) {
  // A '?' as the line's last byte cannot start a query; without a space after the path the line
  // is malformed.
  std::istringstream stream("GET /a?");
  std::string method, path, query_string = "kept", version;
  CaseInsensitiveMultimap header;
  EXPECT_FALSE(web::RequestMessage::parse(stream, method, path, query_string, version, header));
  EXPECT_EQ(query_string, "kept");
}

} // namespace
