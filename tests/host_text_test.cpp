// The host's words for numbers, texts and time.
#include <gtest/gtest.h>

#include "host/text.h"

namespace nuvik {
namespace {

// NumberText puts a blank where a minus sign would go, so zero and positive values start with " ";
// TrimmedNumberText gives the same digits without it. The int64 case checks a value beyond the
// 32-bit range.
TEST(NumberText, IntegersKeepALeadingBlankWhenNotNegative) {
  EXPECT_EQ(NumberText(0), " 0");
  EXPECT_EQ(NumberText(7), " 7");
  EXPECT_EQ(NumberText(-1), "-1");
  EXPECT_EQ(NumberText(std::int64_t{1234567890123}), " 1234567890123");
  EXPECT_EQ(TrimmedNumberText(6), "6");
  EXPECT_EQ(TrimmedNumberText(-1), "-1");
}

// One NumberText case: a float and the exact text expected, blank or minus sign included.
struct FloatCase {
  float value;
  const char* text;
};

class SingleNumberText : public ::testing::TestWithParam<FloatCase> {};

TEST_P(SingleNumberText, Formats) { EXPECT_EQ(NumberText(GetParam().value), GetParam().text); }

INSTANTIATE_TEST_SUITE_P(
    Cases, SingleNumberText,
    ::testing::Values(FloatCase{0.0f, " 0"}, FloatCase{0.5f, " .5"}, FloatCase{-0.25f, "-.25"},
                      FloatCase{2.5f, " 2.5"}, FloatCase{1234567.0f, " 1234567"},
                      FloatCase{12345678.0f, " 1.234568E+07"}, FloatCase{0.6015625f, " .6015625"},
                      FloatCase{0.00001f, " 1E-05"}, FloatCase{1.0f / 3.0f, " .3333333"},
                      FloatCase{86399.6f, " 86399.6"}));

// Round sends exact halves to the even neighbour in both directions: 2.5 gives 2, 3.5 gives 4,
// -0.5 gives 0, and 86399.5 gives 86400 because 86400 is even. Other values go to the nearest
// integer.
TEST(Rounding, HalvesGoToTheEvenNeighbour) {
  struct {
    double value;
    std::int64_t rounded;
  } cases[] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {3.5, 4}, {-0.5, 0}, {-1.5, -2},
               {2.4, 2}, {2.6, 3}, {10.5, 10}, {11.5, 12}, {86399.5, 86400}, {0, 0}};
  for (const auto& c : cases) EXPECT_EQ(Round(c.value), c.rounded) << c.value;
}

// The stamp is month-day-year and hour:minute:second, followed by the fraction of the last field.
// The 86399.6f case shows that the fraction comes from the float as stored: the nearest float to
// 86399.6 is 86399.6015625, so the stamp ends ".6015625".
TEST(TimeStamp, DateTimeAndSecondFraction) {
  struct {
    LocalTime time;
    const char* stamp;
  } cases[] = {
      {{2026, 12, 13, 1, 2, 3, 3723.0f}, "12-13-2026 01:02:03"},
      {{2026, 1, 5, 0, 0, 0, 0.5f}, "01-05-2026 00:00:00.5"},
      {{1999, 7, 4, 23, 59, 59, 86399.6f}, "07-04-1999 23:59:59.6015625"},
      {{2026, 12, 13, 10, 0, 0, 36000.25f}, "12-13-2026 10:00:00.25"},
  };
  for (const auto& c : cases) EXPECT_EQ(TimeStamp(c.time), c.stamp);
  // Whole seconds add no fraction text at all, not even a point.
  EXPECT_EQ(SecondFraction(12.0f), "");
}

// Trim removes spaces only, so tabs stay. UpperCase changes only the ASCII letters and leaves the
// byte 0xE9 as it was.
TEST(Texts, TrimCutsOnlyBlanks) {
  EXPECT_EQ(Trim("  a b  "), "a b");
  EXPECT_EQ(Trim("\ta\t"), "\ta\t");
  EXPECT_EQ(Trim("   "), "");
  EXPECT_EQ(UpperCase("abc-xyz\xe9"), "ABC-XYZ\xe9");
}

// Positions are 1-based and 0 means not found. The third argument is a 1-based start, the fourth
// makes the comparison ignore case. An empty needle gives the start position, except in an empty
// text, where it gives 0. SearchFromEnd gives the position of the last match: in "Set Source x SET
// SOURCE" that is 14.
TEST(Texts, SearchFromStartAndFromEnd) {
  EXPECT_EQ(Search("abcabc", "c"), 3);
  EXPECT_EQ(Search("abcabc", "c", 4), 6);
  EXPECT_EQ(Search("abcabc", "x"), 0);
  EXPECT_EQ(Search("abcABC", "ABC", 1, true), 1);
  EXPECT_EQ(Search("abc", "", 2), 2);
  EXPECT_EQ(Search("", ""), 0);
  EXPECT_EQ(SearchFromEnd("a\\b\\c", "\\"), 4);
  EXPECT_EQ(SearchFromEnd("Set Source x SET SOURCE", "set source", true), 14);
  EXPECT_EQ(SearchFromEnd("abc", "x"), 0);
}

// ValueOfText reads the leading number and skips blanks even inside it ("1 2" gives 12). It stops
// at the first character that cannot continue the number, so "2.5.1" gives 2.5 and "7e" gives 7.
// Text with no number gives 0.
TEST(Texts, ValueOfTextReadsTheLeadingNumber) {
  struct {
    const char* text;
    double value;
  } cases[] = {{"12abc", 12}, {"  2.5", 2.5}, {"1 2", 12}, {"-3", -3}, {"abc", 0},
               {"", 0},       {".5", 0.5},    {"1e3", 1000}, {"2.5.1", 2.5}, {"7e", 7}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(ValueOfText(c.text), c.value) << c.text;
}

// HexText rounds first by the even rule (2.5 gives 2) and writes upper-case digits. Negative
// values come out as 32-bit two's complement: -1 gives FFFFFFFF.
TEST(Texts, HexTextOfRoundedValues) {
  EXPECT_EQ(HexText(0), "0");
  EXPECT_EQ(HexText(10), "A");
  EXPECT_EQ(HexText(4095), "FFF");
  EXPECT_EQ(HexText(2.5), "2");
  EXPECT_EQ(HexText(-1), "FFFFFFFF");
}

// Words split on blanks. Quotes group blanks into one word, and a doubled quote inside quotes
// yields one quote character. A bare "" is an empty word, shell characters such as ";" are
// ordinary words, and a line of blanks yields no words.
TEST(Texts, CommandLinesSplitIntoWordsWithQuotes) {
  using Words = std::vector<std::string>;
  EXPECT_EQ(SplitCommandLine(R"(Z:\bin\nuvik status register APP)"),
            (Words{R"(Z:\bin\nuvik)", "status", "register", "APP"}));
  EXPECT_EQ(SplitCommandLine(R"("C:\My Apps\x" "a ""b""" c)"),
            (Words{R"(C:\My Apps\x)", R"(a "b")", "c"}));
  EXPECT_EQ(SplitCommandLine(R"(prog "" ; rm -rf /)"), (Words{"prog", "", ";", "rm", "-rf", "/"}));
  EXPECT_EQ(SplitCommandLine("   "), Words{});
}

}  // namespace
}  // namespace nuvik
