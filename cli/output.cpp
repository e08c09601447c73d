/*
 * Prints command results on standard output and failure lines on standard error. Output ends each
 * item with a line feed, but raw mode drops the line end after Text and joins a Pair with one NUL
 * byte. Standard output is flushed before an error line so the two streams come out in order.
 */
#include <charconv>
#include <cstdio>

#include "cli/cli.h"

namespace nuvik::cli {

namespace {
void Put(const std::string& bytes) { std::fwrite(bytes.data(), 1, bytes.size(), stdout); }
}  // namespace

void RefuseCR(const std::string& what, const std::string& text) {
  if (text.find('\r') != std::string::npos)
    throw UsageError(what + " holds a CR, which would end its line and start another");
}

int ExitStatus(const Result& result, const std::string& what) {
  if (result) return 0;
  std::fflush(stdout);
  const std::string line = "nuvik: " + what + ": " + result.Reason() + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  return 1;
}

void Output::Text(const std::string& text) {
  Put(text);
  if (!raw_) Put("\n");
}

void Output::Pair(const TextPair& pair) {
  if (raw_) {
    Put(pair.First);
    Put(std::string(1, '\0'));
    Put(pair.Second);
    return;
  }
  Put(pair.First + "\n" + pair.Second + "\n");
}

void Output::Number(std::int64_t number) { Put(std::to_string(number) + "\n"); }

void Output::Truth(bool value) { Put(value ? "True\n" : "False\n"); }

int IntegerArgument(const std::string& text, const std::string& what) {
  int value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  // Rejects empty text, text from_chars cannot parse, values outside int and trailing bytes: "12x"
  // stops at x, so ptr differs from end.
  if (text.empty() || ec != std::errc() || ptr != end)
    throw UsageError(what + " must be a decimal 32-bit integer, not \"" + text + "\"");
  return value;
}

}  // namespace nuvik::cli
