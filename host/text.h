// The host's words for texts, numbers and time: pure functions, no machine.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/host.h"

namespace nuvik {

// The one record type operations return: key and value, source and body.
struct TextPair {
  std::string First;
  std::string Second;
  bool operator==(const TextPair&) const = default;
};

// Decimal; one leading blank when 0 or more, "-" when negative.
std::string NumberText(std::int64_t value);
// Single precision: at most 7 significant digits, no zero before the point
// (" .5"), exponent form for very large or small values (" 1E-05").
std::string NumberText(float value);
// Double precision: at most 15 significant digits, same rules.
std::string NumberText(double value);
inline std::string NumberText(int value) { return NumberText(static_cast<std::int64_t>(value)); }

// The number text without blanks.
template <typename T>
std::string TrimmedNumberText(T value) {
  std::string text = NumberText(value);
  std::string out;
  for (char c : text)
    if (c != ' ') out += c;
  return out;
}

// To the nearest whole number, a half to the even neighbour.
std::int64_t Round(double value);

// "MM-DD-YYYY".
std::string DateText(const LocalTime& t);
// "HH:MM:SS".
std::string TimeText(const LocalTime& t);
// "" on a whole second, else the trimmed number text of the part after the
// whole seconds (single precision), beginning with the point.
std::string SecondFraction(float clock);
// DateText + " " + TimeText + SecondFraction.
std::string TimeStamp(const LocalTime& t);

// Letters a to z upper-cased; every other byte unchanged.
std::string UpperCase(std::string_view text);
inline char UpperCase(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
// Blanks (code 32 only) cut at both ends.
std::string Trim(std::string_view text);
// The same, without a copy.
std::string_view TrimmedView(std::string_view text);

// 1-based position of `sought` in `text` from `start`, 0 when absent. An
// empty `sought` is found at `start` (when start <= length + 1).
int Search(std::string_view text, std::string_view sought, int start = 1,
           bool ignoreCase = false);
// 1-based position of the last occurrence, 0 when absent.
int SearchFromEnd(std::string_view text, std::string_view sought,
                  bool ignoreCase = false);

// The decimal number at the start of the text, blanks skipped; 0 when none.
double ValueOfText(std::string_view text);

// Upper-case hexadecimal digits of the rounded value.
std::string HexText(double value);

// A command text split into words: blanks separate, double quotes group
// (and are removed); "" inside quotes stands for one quote.
std::vector<std::string> SplitCommandLine(std::string_view command);

// Truth values as the logs show them.
inline const char* TruthText(bool value) { return value ? "True" : "False"; }

// CR LF, the line end of every file the family writes.
inline constexpr std::string_view kLineEnd = "\r\n";

}  // namespace nuvik
