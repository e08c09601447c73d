/*
 * Converts numbers, times and command texts to the family's text forms and back, and searches
 * texts by 1-based position. FloatingNumberText shapes both floating NumberText overloads, and
 * SameAt does the comparison behind both searches, using the ASCII-only UpperCase when case is
 * ignored.
 */
#include "host/text.h"

#include <cfenv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace nuvik {

namespace {

// The family's number text of a floating value with the given significant
// digits: leading blank for 0 or more, no zero before the point, exponent
// form as "1E-05".
std::string FloatingNumberText(double value, int digits) {
  // Special values skip snprintf but keep the sign rule: positive infinity gives " Inf".
  if (std::isnan(value)) return " NaN";
  if (std::isinf(value)) return value < 0 ? "-Inf" : " Inf";
  if (value == 0) return " 0";
  char buffer[64];
  // %G picks fixed or exponent form itself; with 7 digits, 0.5 prints "0.5" and ends as " .5",
  // while -0.25 ends as "-.25".
  std::snprintf(buffer, sizeof buffer, "%.*G", digits, value);
  std::string text = buffer;
  bool negative = text[0] == '-';
  if (negative) text.erase(0, 1);
  // %G keeps trailing zeros in the exponent form's mantissa only when '#';
  // it never writes them, but it does write "0." before a fraction.
  if (text.size() > 1 && text[0] == '0' && text[1] == '.') text.erase(0, 1);
  return (negative ? "-" : " ") + text;
}

// No bound is checked here; callers keep at plus the length of sought within text.
bool SameAt(std::string_view text, std::size_t at, std::string_view sought, bool ignoreCase) {
  for (std::size_t i = 0; i < sought.size(); ++i) {
    char a = text[at + i], b = sought[i];
    if (ignoreCase ? UpperCase(a) != UpperCase(b) : a != b) return false;
  }
  return true;
}

}  // namespace

std::string NumberText(std::int64_t value) {
  // 5 gives " 5" and -5 gives "-5", as to_string writes the minus.
  return (value >= 0 ? " " : "") + std::to_string(value);
}

std::string NumberText(float value) { return FloatingNumberText(value, 7); }

std::string NumberText(double value) { return FloatingNumberText(value, 15); }

std::int64_t Round(double value) {
  if (std::isnan(value)) return 0;
  // Larger magnitudes saturate instead of overflowing the cast.
  constexpr double kLimit = 9.2e18;  // inside the range of int64
  if (value > kLimit) return std::numeric_limits<std::int64_t>::max();
  if (value < -kLimit) return std::numeric_limits<std::int64_t>::min();
  // nearbyint rounds a half to the even neighbour in the default mode.
  return static_cast<std::int64_t>(std::nearbyint(value));
}

std::string DateText(const LocalTime& t) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%02d-%02d-%04d", t.month, t.day, t.year);
  return buffer;
}

std::string TimeText(const LocalTime& t) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", t.hour, t.minute, t.second);
  return buffer;
}

std::string SecondFraction(float clock) {
  float fraction = clock - std::floor(clock);  // single precision, as the clock is
  // Clock 12.25 leaves .25, whose trimmed float text is ".25"; a whole second adds nothing to
  // TimeStamp.
  if (fraction == 0.0f) return "";
  return TrimmedNumberText(fraction);
}

std::string TimeStamp(const LocalTime& t) {
  return DateText(t) + " " + TimeText(t) + SecondFraction(t.clock);
}

std::string UpperCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = UpperCase(c);
  return out;
}

std::string_view TrimmedView(std::string_view text) {
  std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string Trim(std::string_view text) { return std::string(TrimmedView(text)); }

int Search(std::string_view text, std::string_view sought, int start, bool ignoreCase) {
  if (start < 1) start = 1;
  if (text.empty()) return 0;
  if (static_cast<std::size_t>(start) > text.size()) return 0;
  if (sought.empty()) return start;
  if (sought.size() > text.size()) return 0;
  // Scans forward from index start-1: in "abcabc" with start 3, "c" matches at index 2 and is
  // returned as 3.
  for (std::size_t at = static_cast<std::size_t>(start) - 1; at + sought.size() <= text.size(); ++at)
    if (SameAt(text, at, sought, ignoreCase)) return static_cast<int>(at) + 1;
  return 0;
}

int SearchFromEnd(std::string_view text, std::string_view sought, bool ignoreCase) {
  if (text.empty()) return 0;
  if (sought.empty()) return static_cast<int>(text.size());
  if (sought.size() > text.size()) return 0;
  // The post-decrement makes the first index checked the length minus that of sought: "ab" in
  // "abab" matches first at index 2, returned as 3.
  for (std::size_t at = text.size() - sought.size() + 1; at-- > 0;)
    if (SameAt(text, at, sought, ignoreCase)) return static_cast<int>(at) + 1;
  return 0;
}

double ValueOfText(std::string_view text) {
  // Blanks, tabs and line feeds are skipped wherever they stand; the number
  // ends at the first character that cannot continue it.
  std::string number;
  // The state only moves forward, so " 1 2.5e3x" collects "12.5E3", stops at x and gives 12500.
  enum { Sign, Whole, Fraction, ExponentSign, Exponent } part = Sign;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\n') continue;
    bool digit = c >= '0' && c <= '9';
    if (part == Sign && (c == '+' || c == '-')) {
      number += c;
      part = Whole;
    } else if ((part == Sign || part == Whole || part == Fraction) && digit) {
      number += c;
      if (part == Sign) part = Whole;
    } else if ((part == Sign || part == Whole) && c == '.') {
      number += c;
      part = Fraction;
    } else if ((part == Whole || part == Fraction) &&
               (c == 'E' || c == 'e' || c == 'D' || c == 'd')) {
      // D and d also mark the exponent and become E for strtod.
      number += 'E';
      part = ExponentSign;
    } else if (part == ExponentSign && (c == '+' || c == '-' || digit)) {
      number += c;
      part = Exponent;
    } else if (part == Exponent && digit) {
      number += c;
    } else {
      break;
    }
  }
  // A dangling mark is dropped: "1.5E-" loses "-" here and "E" next, leaving 1.5.
  if (!number.empty() && (number.back() == 'E' || number.back() == '+' || number.back() == '-'))
    number.pop_back();  // an exponent without digits
  if (!number.empty() && number.back() == 'E') number.pop_back();
  double value = std::strtod(number.c_str(), nullptr);
  // An empty or sign-only text gives 0, and an overflow such as "1E999" also gives 0.
  return std::isfinite(value) ? value : 0.0;
}

std::string HexText(double value) {
  std::int64_t whole = Round(value);
  char buffer[32];
  // Negatives in 32-bit range print as 32-bit two's complement, so -1 gives "FFFFFFFF".
  if (whole < 0 && whole >= std::numeric_limits<std::int32_t>::min())
    std::snprintf(buffer, sizeof buffer, "%X", static_cast<std::uint32_t>(whole));
  else
    std::snprintf(buffer, sizeof buffer, "%llX", static_cast<unsigned long long>(whole));
  return buffer;
}

std::vector<std::string> SplitCommandLine(std::string_view command) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false, quoted = false;
  for (std::size_t i = 0; i < command.size(); ++i) {
    char c = command[i];
    // Inside quotes blanks are kept; a doubled quote adds one quote, a single one closes the
    // group.
    if (quoted) {
      if (c == '"') {
        if (i + 1 < command.size() && command[i + 1] == '"') {
          word += '"';
          ++i;
        } else {
          quoted = false;
        }
      } else {
        word += c;
      }
    } else if (c == ' ' || c == '\t') {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
    } else if (c == '"') {
      // A quote opens a group even mid-word and marks a word, so "" alone yields an empty word and
      // ab"c d" yields "abc d".
      quoted = inWord = true;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (inWord) words.push_back(word);
  return words;
}

}  // namespace nuvik
