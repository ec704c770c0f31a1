#pragma once

#include "support/server_process.hpp"
#include "support/temp_dir.hpp"

#include <chrono>
#include <cstdint>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace test {

/// The real program started in `directory` with `arguments`, once its banner has come.
struct RunningProgram {
  /// Starts the program and reads the first banner line and the blank line after it.
  RunningProgram(const TempDir& directory, const std::vector<std::string>& arguments)
      : directory(directory),
        process(ZENTROLUX_SERVER_BINARY, arguments, directory.path().string()) {
    static const std::regex first_banner_line(
        R"re(Server \(client files \+ game server\) listening on port (\d+), serving files from "(.*)")re");
    const auto line = process.read_stdout_line(std::chrono::seconds(10));
    if (!line)
      throw std::runtime_error("no banner; stderr: " +
                               process.read_stderr(std::chrono::seconds(1)));
    first_line = *line;
    std::smatch match;
    if (!std::regex_match(first_line, match, first_banner_line))
      throw std::runtime_error("unexpected banner: " + first_line);
    port = static_cast<std::uint16_t>(std::stoi(match[1]));
    served_directory = match[2];
    blank_line = process.read_stdout_line(std::chrono::seconds(10)).value_or("<none>");
  }

  /// The program's log once `count` of its lines hold `fragment`, or as it stands after 5 s;
  /// an event can reach a client before its line is written.
  std::string log_when(const std::string& fragment, std::size_t count = 1) const {
    std::string log;
    for (int tries = 0; tries < 500; ++tries) {
      log = directory.read("zentrolux_server_output.txt");
      if (occurrences(log, fragment) >= count)
        break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return log;
  }

  /// How often `fragment` occurs in `text`.
  static std::size_t occurrences(const std::string& text, const std::string& fragment) {
    std::size_t found = 0;
    for (auto at = text.find(fragment); at != std::string::npos; at = text.find(fragment, at + 1))
      ++found;
    return found;
  }

  /// The working directory.
  const TempDir& directory;
  /// The running program.
  ServerProcess process;
  /// The first banner line, and the line after it (expected blank).
  std::string first_line, blank_line;
  /// The directory named in the banner.
  std::string served_directory;
  /// The port the banner reports.
  std::uint16_t port = 0;
};

} // namespace test
