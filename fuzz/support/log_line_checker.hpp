#pragma once

#include "support/check.hpp"

#include <ostream>
#include <streambuf>
#include <string>

namespace fuzz {

/// A log stream that checks what the game promises of its log: each flush ends exactly one line,
/// and peer text arrives escaped, with no raw control byte inside a line. Nothing is kept.
class LineCheckingLog : public std::ostream {
public:
  /// A stream whose every flush is checked.
  LineCheckingLog() : std::ostream(&buffer) {}

private:
  /// Collects the bytes of one write and checks them when the stream is flushed.
  class LineBuffer : public std::streambuf {
  protected:
    /// Takes one byte.
    int_type overflow(int_type byte) override {
      if (!traits_type::eq_int_type(byte, traits_type::eof()))
        line += traits_type::to_char_type(byte);
      return traits_type::not_eof(byte);
    }
    /// Takes `count` bytes.
    std::streamsize xsputn(const char* bytes, std::streamsize count) override {
      line.append(bytes, static_cast<std::size_t>(count));
      return count;
    }
    /// Checks the collected bytes as one whole line, then forgets them.
    int sync() override {
      if (line.empty())
        return 0;
      require(line.back() == '\n', "a log write does not end its line");
      for (std::size_t i = 0; i + 1 < line.size(); ++i) {
        const auto byte = static_cast<unsigned char>(line[i]);
        require(byte >= 0x20 && byte != 0x7F, "a log line carries a raw control byte");
      }
      line.clear();
      return 0;
    }

  private:
    /// Bytes written since the last flush.
    std::string line;
  };

  /// Where the stream writes.
  LineBuffer buffer;
};

} // namespace fuzz
