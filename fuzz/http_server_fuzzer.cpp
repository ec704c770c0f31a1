// Writes each input as the bytes of one client connection into a real HTTP server that serves a
// small directory, then checks that the server finished with the connection and that every byte
// it sent back is a well-formed response the file service can give.
#include "game/static_file_handler.hpp"
#include "support/check.hpp"
#include "support/event_loop.hpp"
#include "support/loopback_client.hpp"
#include "web/http_server.hpp"
#include "web/http_server/connection.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace {

using fuzz::require;

/// A temporary directory with the files the server offers, and a secret next to that root.
class ClientFiles {
public:
  ClientFiles() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zentrolux-fuzz-XXXXXX");
    require(::mkdtemp(pattern.data()) != nullptr, "cannot create the file directory");
    directory = pattern;
    root = (directory / "root").string();
    std::filesystem::create_directories(directory / "root" / "assets");
    add("root/index.html", "<!doctype html><title>Zentrolux</title>");
    add("root/game.js", "start();");
    add("root/assets/style.css", "body{margin:0}");
    add("root/empty.data", "");
    add("secret.txt", "outside the root");
  }
  ~ClientFiles() {
    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);
  }

  /// The directory the server serves.
  std::string root;
  /// Every body that a 200 answer may carry.
  std::set<std::string, std::less<>> contents;

private:
  void add(const std::string& name, const std::string& content) {
    std::ofstream(directory / name, std::ios::binary) << content;
    if (name.starts_with("root/"))
      contents.insert(content);
  }

  std::filesystem::path directory;
};

/// The HTTP server, with a view of how many connections it still holds.
class ObservedServer : public web::Server {
public:
  /// Registered connections, the one waiting in the pending accept included.
  std::size_t live_connections() {
    web::LockGuard lock(connections->mutex);
    return connections->set.size();
  }
};

/// One server for the whole process, on an event loop that each input drives.
struct Fixture {
  Fixture() {
    server.io_service = io;
    server.config.address = "127.0.0.1";
    server.config.port = 0;
    // Short limits, so that a request that stalls shows up as a slow input, not a lost run.
    server.config.timeout_request = 1;
    server.config.timeout_content = 1;
    // Small enough for inputs to reach the "too large" answers as well as the ordinary ones.
    server.config.max_request_streambuf_size = 4096;
    server.default_resource["GET"] = game::makeStaticFileHandler(files.root);
    server.start([this](std::uint16_t bound) { port = bound; });
    require(fuzz::drive_until(*io, [this] { return port != 0; }), "the server did not start");
  }

  ClientFiles files;
  std::shared_ptr<asio::io_context> io = std::make_shared<asio::io_context>();
  ObservedServer server;
  std::uint16_t port = 0;
};

std::string_view status_line_of(std::string_view head) {
  return head.substr(0, head.find("\r\n"));
}

std::optional<std::size_t> content_length_of(std::string_view head) {
  constexpr std::string_view field = "\r\nContent-Length: ";
  const auto at = head.find(field);
  if (at == std::string_view::npos)
    return std::nullopt;
  const auto digits = head.substr(at + field.size());
  std::size_t length = 0;
  std::size_t i = 0;
  for (; i < digits.size() && digits[i] >= '0' && digits[i] <= '9'; ++i)
    length = length * 10 + static_cast<std::size_t>(digits[i] - '0');
  if (i == 0 || !digits.substr(i).starts_with("\r\n"))
    return std::nullopt;
  return length;
}

void check_body(std::string_view status_line, std::string_view body, const ClientFiles& files) {
  if (status_line == "HTTP/1.1 200 OK")
    require(files.contents.contains(body), "a 200 answer carries no file of the root");
  else if (status_line == "HTTP/1.1 400 Bad Request")
    require(body == "Bad request", "a 400 answer has another body");
  else if (status_line == "HTTP/1.1 404 Not Found")
    require(body.starts_with("Not found: /"), "a 404 answer has another body");
  else if (status_line == "HTTP/1.1 413 Payload Too Large")
    require(body.empty(), "a 413 answer has a body");
  else
    require(false, "an answer has a status the server cannot give here");
}

// A read that ended in a reset may have lost the tail of the last answer; one that ended with
// the server's orderly close may not.
void check_answers(std::string_view received, bool cut_short, const ClientFiles& files) {
  while (!received.empty()) {
    const auto head_end = received.find("\r\n\r\n");
    if (head_end == std::string_view::npos) {
      require(cut_short, "an answer ends inside its head");
      return;
    }
    const auto head = received.substr(0, head_end + 2);
    const auto length = content_length_of(head);
    require(length.has_value(), "an answer has no Content-Length");
    const auto body_start = head_end + 4;
    if (received.size() - body_start < *length) {
      require(cut_short, "an answer ends inside its body");
      return;
    }
    check_body(status_line_of(head), received.substr(body_start, *length), files);
    received.remove_prefix(body_start + *length);
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Fixture fixture;
  auto& io = *fixture.io;
  auto client = std::make_shared<fuzz::LoopbackClient>(io);
  client->do_connect(fixture.port);
  require(fuzz::drive_until(io, [&] { return client->connected; }), "the connect hung");
  require(!client->connect_error, "the connect failed");

  client->do_write(std::string(reinterpret_cast<const char*>(data), size), true);
  client->do_read_to_end();
  // Only the connection that waits in the next accept may stay registered.
  require(fuzz::drive_until(io,
                            [&] {
                              return client->written && client->read_done &&
                                     fixture.server.live_connections() == 1;
                            }),
          "the server did not finish with the connection");
  check_answers(client->received, client->read_failed, fixture.files);

  client->close();
  fuzz::drain_ready(io);
  return 0;
}
