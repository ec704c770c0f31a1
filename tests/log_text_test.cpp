/*
 * Tests the game's log text helpers: escaping control bytes and backslashes, formatting an error
 * code with its category, value and message, printing an object's address as its identity, and
 * writing one complete line per call, flushed as soon as it is written.
 */
#include "game/log_text.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace {

struct EscapeCase {
  std::string text;
  std::string logged;
};

TEST(EscapeForLogTest, ControlBytesAndBackslashesBecomeVisibleEscapes) {
  // Control bytes 0x00 to 0x1f and 0x7f become named or \x escapes and a backslash doubles, while
  // bytes from 0x80 up, UTF-8 included, pass through unchanged.
  const EscapeCase cases[] = {
      {"plain text, 1 2 3 ~", "plain text, 1 2 3 ~"},
      {"a\nb", "a\\nb"},
      {"\r\t", "\\r\\t"},
      {std::string("\0\x01\x1f\x7f", 4), "\\x00\\x01\\x1f\\x7f"},
      {"back\\slash", "back\\\\slash"},
      {"\\n", "\\\\n"},
      {"caf\xc3\xa9 \x80\xff", "caf\xc3\xa9 \x80\xff"},
      {"", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(game::escapeForLog(c.text), c.logged);
}

TEST(ErrorReportTest, NamesCategoryValueAndMessage) {
  EXPECT_EQ(game::errorReport(std::make_error_code(std::errc::connection_reset)),
            "Error: generic:" + std::to_string(ECONNRESET) +
                ", error message: " + std::generic_category().message(ECONNRESET));
  EXPECT_EQ(game::errorReport(std::error_code(EPIPE, std::system_category())),
            "Error: system:32, error message: Broken pipe");
}

TEST(ConnectionIdentityTest, IsTheObjectAddressAsTheStreamWritesIt) {
  const int object = 0;
  std::ostringstream expected;
  expected << static_cast<const void*>(&object);
  const std::string identity = game::connectionIdentity(&object);
  EXPECT_EQ(identity, expected.str());
  EXPECT_TRUE(identity.starts_with("0x")) << identity;
}

/// Records how much text had arrived at each flush.
class FlushRecorder : public std::stringbuf {
public:
  std::vector<std::size_t> flushedAt;

protected:
  // Called on each flush; records the length of the text gathered so far.
  int sync() override {
    flushedAt.push_back(str().size());
    return 0;
  }
};

TEST(WriteLogLineTest, EachLineIsCompleteAndFlushedAtOnce) {
  FlushRecorder buffer;
  std::ostream log(&buffer);

  game::writeLogLine(log, "first");
  game::writeLogLine(log, "second line");

  EXPECT_EQ(buffer.str(), "first\nsecond line\n");
  // 6 is "first\n" and 18 adds "second line\n", so each flush comes right after its own newline.
  EXPECT_EQ(buffer.flushedAt, (std::vector<std::size_t>{6, 18}));
}

} // namespace
