/*
 * Tests the game's static file handler and its MIME type lookup by serving a temporary client
 * directory through a test HTTP server and comparing raw replies byte for byte. Helpers build the
 * exact 200, 400 and 404 replies. The fixture writes the files, installs the handler as the
 * server's default GET resource and keeps the port it listens on. The cases cover the index page,
 * query strings, doubled slashes, rejected targets, missing files, a large binary and connection
 * reuse by curl.
 */
#include "game/static_file_handler.hpp"
#include "support/http_test_server.hpp"
#include "support/tcp_client.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

namespace {

using namespace std::chrono_literals;

// A 200 reply carries exactly Content-Type then Content-Length before the body.
std::string ok(const std::string& content_type, const std::string& body) {
  return "HTTP/1.1 200 OK\r\nContent-Type: " + content_type +
         "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// "Bad request" is 3 + 1 + 7 = 11 bytes, hence Content-Length 11.
std::string bad_request() {
  return "HTTP/1.1 400 Bad Request\r\nContent-Length: 11\r\n\r\nBad request";
}

std::string not_found(const std::string& path) {
  const std::string body = "Not found: " + path;
  return "HTTP/1.1 404 Not Found\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
         body;
}

std::string random_bytes(std::size_t size) {
  // A fixed seed gives the same content on every run, so a failure reproduces.
  std::mt19937 generator(20240613);
  std::string bytes(size, '\0');
  for (auto& byte : bytes)
    byte = static_cast<char>(generator());
  return bytes;
}

const std::string index_html = "<html>home</html>";
const std::string app_js = "console.log('zentrolux');";

// A client directory served the way the program serves it: the handler as the default "GET".
class StaticFileHandlerTest : public ::testing::Test {
protected:
  StaticFileHandlerTest() : root(files.path().string()) {
    files.write("index.html", index_html);
    files.write("app.js", app_js);
    files.write("game.wasm", "wasm");
    // An upper-case twin of game.wasm that shows the extension lookup is case-sensitive.
    files.write("GAME.WASM", "WASM");
    files.write("favicon.ico", "icon");
    files.write("levels.data", "levels");
    files.write("README", "readme");
    files.write("assets.old/readme", "old");
    files.write("sub/inner.png", "png");
    // Every GET that no other resource matches goes to the handler, as in the program.
    http.server.default_resource["GET"] = game::makeStaticFileHandler(root);
  }

  // An HTTP/1.1 request without a Host header; one reply is read back.
  std::string fetch(const std::string& target) {
    test::TcpClient client(port);
    client.send("GET " + target + " HTTP/1.1\r\n\r\n");
    return test::read_response(client);
  }

  test::TempDir files;
  std::string root;
  test::HttpTestServer http;
  std::uint16_t port = http.start();
};

// The extension is whatever follows the last dot of the whole path. A dot in a directory name
// leaves text with a slash, and an ending dot leaves nothing; both fall back to octet-stream.
TEST(MimeTypeFor, LooksUpTheTextFromTheLastDotCaseSensitively) {
  const std::pair<std::string, std::string> cases[] = {
      {"/index.html", "text/html"},
      {"/old.htm", "text/html"},
      {"/app.js", "application/javascript"},
      {"/module.mjs", "application/javascript"},
      {"/game.wasm", "application/wasm"},
      {"/style.css", "text/css"},
      {"/levels.json", "application/json"},
      {"/a.png", "image/png"},
      {"/a.jpg", "image/jpeg"},
      {"/a.jpeg", "image/jpeg"},
      {"/favicon.ico", "image/x-icon"},
      {"/levels.data", "application/octet-stream"},
      {"/GAME.WASM", "application/octet-stream"},
      {"/README", "application/octet-stream"},
      {"/assets.old/readme", "application/octet-stream"},
      {"/archive.tar.gz", "application/octet-stream"},
      {"/page.html.css", "text/css"},
      {"/trailing.", "application/octet-stream"},
  };
  for (const auto& [path, mime_type] : cases)
    EXPECT_EQ(game::mimeTypeFor(path), mime_type) << path;
}

TEST_F(StaticFileHandlerTest, AnswersEachTargetAsExpected) {
  const std::pair<std::string, std::string> cases[] = {
      {"/", ok("text/html", index_html)},
      {"?lang=de", ok("text/html", index_html)},
      {"/index.html?lang=de", ok("text/html", index_html)},
      {"/app.js", ok("application/javascript", app_js)},
      {"/game.wasm", ok("application/wasm", "wasm")},
      {"/GAME.WASM", ok("application/octet-stream", "WASM")},
      {"/favicon.ico", ok("image/x-icon", "icon")},
      {"/levels.data", ok("application/octet-stream", "levels")},
      {"/README", ok("application/octet-stream", "readme")},
      {"/assets.old/readme", ok("application/octet-stream", "old")},
      {"//sub//inner.png", ok("image/png", "png")},
      {"/../outside.txt", bad_request()},
      {"/sub/../index.html", bad_request()},
      {"/a..b.png", bad_request()},
      {"index.html", bad_request()},
      {"*", bad_request()},
      {std::string("/index.html\0.png", 16), bad_request()},
      {"/sub", not_found("/sub")},
      {"/sub/", not_found("/sub/")},
      {"/missing.js", not_found("/missing.js")},
  };
  for (const auto& [target, answer] : cases)
    EXPECT_EQ(fetch(target), answer) << target;
}

TEST_F(StaticFileHandlerTest, LargeBinaryFileArrivesByteForByte) {
  // 3 MiB plus 7 bytes of binary data that must arrive unchanged.
  const std::string content = random_bytes(3 * 1024 * 1024 + 7);
  files.write("big.bin", content);
  EXPECT_EQ(fetch("/big.bin"), ok("application/octet-stream", content));
}

TEST_F(StaticFileHandlerTest, RootWithTrailingSlashStillFindsFiles) {
  // A root ending in a slash, joined with the target's leading slash, must still find the file.
  root += "/";
  EXPECT_EQ(fetch("/app.js"), ok("application/javascript", app_js));
}

TEST_F(StaticFileHandlerTest, CurlFetchesTwoFilesOverOneKeptAliveConnection) {
  if (std::system("curl --version > /dev/null 2>&1") != 0)
    GTEST_SKIP() << "curl is not installed";
  const std::string base = "http://127.0.0.1:" + std::to_string(port);
  // --noproxy '*' keeps curl off any proxy; verbose output on stderr is merged in so the
  // connection messages can be searched.
  const std::string command =
      "curl -sv --noproxy '*' --max-time 10 " + base + "/index.html " + base + "/app.js 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char chunk[4096];
  while (const auto n = std::fread(chunk, 1, sizeof chunk, pipe))
    output.append(chunk, n);
  EXPECT_EQ(::pclose(pipe), 0) << output;

  EXPECT_NE(output.find(index_html), std::string::npos) << output;
  EXPECT_NE(output.find(app_js), std::string::npos) << output;
  // curl prints this when the second URL reuses the first connection, showing the handler keeps it
  // open.
  EXPECT_NE(output.find("Re-using existing connection"), std::string::npos) << output;
  EXPECT_NE(output.find("Content-Type: application/javascript"), std::string::npos) << output;
}

} // namespace
