// End-to-end checks of the program's start-up: arguments, banner, log file, failures.
#include "support/running_program.hpp"
#include "support/tcp_client.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

namespace {

using namespace std::chrono_literals;

// Longest wait for a process to exit on its own.
constexpr auto patience = 10s;

// A bare HTTP/1.0 request whose whole reply is read back as one string.
std::string get(std::uint16_t port, const std::string& target) {
  test::TcpClient client(port);
  client.send("GET " + target + " HTTP/1.0\r\n\r\n");
  return client.read_all();
}

TEST(ProgramStartup, PrintsTheBannerAndServesTheGivenDirectory) {
  test::TempDir directory;
  directory.write("www/index.html", "<p>hello</p>");
  test::RunningProgram server(directory, {"www", "0"});
  // The banner must report a real port, echo the served directory argument and end with a blank
  // line.
  EXPECT_NE(server.port, 0);
  EXPECT_EQ(server.served_directory, "www");
  EXPECT_EQ(server.blank_line, "");
  const auto reply = get(server.port, "/");
  EXPECT_EQ(reply.substr(0, 17), "HTTP/1.1 200 OK\r\n");
  EXPECT_NE(reply.find("Content-Type: text/html\r\n"), std::string::npos);
  // The last 12 bytes of the reply are the file body.
  EXPECT_EQ(reply.substr(reply.size() - 12), "<p>hello</p>");
}

TEST(ProgramStartup, AppendsToTheLogFileAcrossRuns) {
  test::TempDir directory;
  // Text from an earlier run must still lead the file afterwards, showing the log is appended to,
  // not truncated.
  directory.write("zentrolux_server_output.txt", "earlier run\n");
  for (int run = 0; run < 2; ++run) {
    test::RunningProgram server(directory, {".", "0"});
    test::TcpClient client(server.port);
    client.send("GET /zentrolux_server HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\n"
                "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                "Sec-WebSocket-Version: 13\r\n\r\n");
    EXPECT_EQ(client.read_until("\r\n\r\n").substr(0, 12), "HTTP/1.1 101");
    // Waits until this run's open is logged; the file then holds one line per run.
    server.log_when("Server: Opened connection 0x", run + 1);
  }
  const auto log = directory.read("zentrolux_server_output.txt");
  EXPECT_EQ(log.rfind("earlier run\n", 0), 0u) << log;
  EXPECT_EQ(test::RunningProgram::occurrences(log, "Server: Opened connection 0x"), 2u) << log;
}

TEST(ProgramStartup, RunsWithoutALogFileAndSaysSo) {
  test::TempDir directory;
  // A directory in place of the log file makes it unopenable; the server must still answer
  // requests and name the file on stderr.
  std::filesystem::create_directory(directory.path() / "zentrolux_server_output.txt");
  test::RunningProgram server(directory, {".", "0"});
  EXPECT_NE(get(server.port, "/missing").find("404 Not Found"), std::string::npos);
  EXPECT_NE(server.process.read_stderr(1s).find("zentrolux_server_output.txt"), std::string::npos);
}

class ProgramBadPort : public testing::TestWithParam<const char*> {};

// Empty, non-numeric, above 65535, negative or overflowing ports end the process with status 2,
// mention the port on stderr and print no banner line.
TEST_P(ProgramBadPort, IsRefusedWithStatus2BeforeListening) {
  test::TempDir directory;
  test::ServerProcess process(ZENTROLUX_SERVER_BINARY, {".", GetParam()},
                              directory.path().string());
  EXPECT_EQ(process.wait_exit(patience), 2);
  EXPECT_NE(process.read_stderr(1s).find("port"), std::string::npos);
  EXPECT_EQ(process.read_stdout_line(100ms), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Arguments, ProgramBadPort,
                         testing::Values("", "http", "65536", "-1", "99999999999999999999"));

TEST(ProgramStartup, APortInUseEndsWithStatus1) {
  test::TempDir directory;
  // The first server holds the port, so a second start on that port must exit with status 1 and
  // name it.
  test::RunningProgram first(directory, {".", "0"});
  const auto port = std::to_string(first.port);
  // Leading blanks, a plus sign and trailing text are read past: the digits name the busy port.
  for (const auto& argument : {port, "  +" + port + "abc"}) {
    test::TempDir other;
    test::ServerProcess second(ZENTROLUX_SERVER_BINARY, {".", argument}, other.path().string());
    EXPECT_EQ(second.wait_exit(patience), 1) << argument;
    EXPECT_NE(second.read_stderr(1s).find(port), std::string::npos) << argument;
    EXPECT_EQ(second.read_stdout_line(100ms), std::nullopt);
  }
}

} // namespace
