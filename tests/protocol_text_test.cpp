/*
 * Table-driven checks of the game's text parsing helpers. nextWord splits off the first word, and
 * readNumber reads a leading signed 32-bit decimal. readCommandNumber and readChecksumReport build
 * on the two to read the number after a command word and a check report. Each failure prints its
 * input in quotes so leading and trailing blanks stay visible.
 */
#include "game/protocol_text.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace {

using game::ChecksumReport;
using game::nextWord;
using game::readChecksumReport;
using game::readCommandNumber;
using game::readNumber;

struct WordCase {
  std::string text;
  std::string word;
  std::string rest;
};

// Only a space ends a word and only one space is consumed. A second space stays in the rest, a tab
// stays inside the word, and a leading space gives an empty word.
TEST(NextWordTest, SplitsAtTheFirstBlankOnly) {
  const WordCase cases[] = {
      {"create 5", "create", "5"},
      {"check  7 a b ", "check", " 7 a b "},
      {" lead", "", "lead"},
      {"single", "single", ""},
      {"", "", ""},
      {"tab\tis not a blank", "tab\tis", "not a blank"},
      {"trailing ", "trailing", ""},
  };
  for (const auto& c : cases) {
    std::string text = c.text;
    EXPECT_EQ(nextWord(text), c.word) << '"' << c.text << '"';
    EXPECT_EQ(text, c.rest) << '"' << c.text << '"';
  }
}

struct NumberCase {
  const char* text;
  std::optional<std::int32_t> number;
};

// Leading whitespace is skipped, one sign and leading zeros are allowed, and trailing text is
// ignored. No digits, a value outside int32 or a non-ASCII space gives nullopt.
TEST(ReadNumberTest, ReadsLeadingDecimalInt32) {
  const NumberCase cases[] = {
      {"3", 3},
      {"  3", 3},
      {"\t\n\v\f\r3", 3},
      {"3 extra", 3},
      {"12abc", 12},
      {"-7", -7},
      {"+7", 7},
      {"007", 7},
      {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      {"000000000000002147483647", 2147483647},
      {"2147483648", std::nullopt},
      {"-2147483649", std::nullopt},
      {"99999999999999999999999", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"x1", std::nullopt},
      {"-", std::nullopt},
      {"+-1", std::nullopt},
      {"- 1", std::nullopt},
      {"\xe2\x80\x83"
       "1",
       std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(readNumber(c.text), c.number) << '"' << c.text << '"';
}

// The number needs at least one space after the first word; extra spaces are skipped by the number
// reading.
TEST(ReadNumberTest, CommandNumberFollowsTheFirstWord) {
  EXPECT_EQ(readCommandNumber("createXYZ -4 rest"), -4);
  EXPECT_EQ(readCommandNumber("join  9"), 9);
  EXPECT_EQ(readCommandNumber("join"), std::nullopt);
  EXPECT_EQ(readCommandNumber("join9"), std::nullopt);
}

struct ReportCase {
  const char* text;
  std::optional<std::int32_t> messageNumber;
  const char* checksum;
};

// Unlike command numbers, a second space before the number fails. The number is read from the
// second word alone, so "7x" gives 7, and the checksum is everything after the next single space.
TEST(ReadChecksumReportTest, NumberIsTheSecondWordAndChecksumTheRest) {
  const ReportCase cases[] = {
      {"check 7 abc", 7, "abc"},
      {"check 7", 7, ""},
      {"check 7 ", 7, ""},
      {"check 7  a b ", 7, " a b "},
      {"checkXYZ -3 z", -3, "z"},
      {"check 7x y", 7, "y"},
      {"check", std::nullopt, ""},
      {"check  7 a", std::nullopt, ""},
      {"check x a", std::nullopt, ""},
  };
  for (const auto& c : cases) {
    const auto report = readChecksumReport(c.text);
    ASSERT_EQ(report.has_value(), c.messageNumber.has_value()) << '"' << c.text << '"';
    if (report) {
      EXPECT_EQ(report->messageNumber, *c.messageNumber) << '"' << c.text << '"';
      EXPECT_EQ(report->checksum, c.checksum) << '"' << c.text << '"';
    }
  }
}

} // namespace
