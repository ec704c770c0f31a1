#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace test {

/// The real program, started in a working directory with its standard output and error captured;
/// killed when this object goes.
class ServerProcess {
public:
  /// Starts `program` with `arguments` in `working_directory`.
  ServerProcess(const std::string& program, const std::vector<std::string>& arguments,
                const std::string& working_directory) {
    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
      throw std::runtime_error("pipe failed");
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& argument : arguments)
      argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid = ::fork();
    if (pid == 0) {
      // Only async-signal-safe calls between fork and exec.
      ::dup2(out[1], STDOUT_FILENO);
      ::dup2(err[1], STDERR_FILENO);
      if (::chdir(working_directory.c_str()) == 0)
        ::execv(program.c_str(), argv.data());
      ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    stdout_fd = out[0];
    stderr_fd = err[0];
    if (pid < 0)
      throw std::runtime_error("fork failed");
  }
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;
  ~ServerProcess() {
    if (!exit_status) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    ::close(stdout_fd);
    ::close(stderr_fd);
  }

  /// The next line of standard output without its line feed, or nullopt if none came in time.
  std::optional<std::string> read_stdout_line(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::size_t end;
    while ((end = stdout_buffer.find('\n')) == std::string::npos)
      if (!fill(stdout_fd, stdout_buffer, deadline))
        return std::nullopt;
    std::string line = stdout_buffer.substr(0, end);
    stdout_buffer.erase(0, end + 1);
    return line;
  }

  /// Everything written to standard error until the process closes it or the time-out passes.
  std::string read_stderr(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (fill(stderr_fd, stderr_buffer, deadline)) {
    }
    return stderr_buffer;
  }

  /// The exit status once the process has ended within `timeout`; nullopt while it runs.
  std::optional<int> wait_exit(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!exit_status) {
      int status = 0;
      if (::waitpid(pid, &status, WNOHANG) == pid)
        exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      else if (std::chrono::steady_clock::now() >= deadline)
        break;
      else
        ::usleep(10000);
    }
    return exit_status;
  }

private:
  // One read into `buffer`; false at end of stream or when the deadline passed.
  static bool fill(int fd, std::string& buffer, std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd p{fd, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0)
      return false;
    char chunk[4096];
    const auto n = ::read(fd, chunk, sizeof chunk);
    if (n <= 0)
      return false;
    buffer.append(chunk, static_cast<std::size_t>(n));
    return true;
  }

  pid_t pid = -1;
  int stdout_fd = -1;
  int stderr_fd = -1;
  std::string stdout_buffer;
  std::string stderr_buffer;
  std::optional<int> exit_status;
};

} // namespace test
