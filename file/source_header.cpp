// The source header "SET SOURCE = " + computer: the first line of a text
// that names the computer it comes from.
#include "file/file.h"

namespace nuvik {

namespace {

constexpr std::string_view kHeaderWord = "SET SOURCE";

// Drops one CR LF pair at the start, then one at the end.
std::string WithoutOuterLineBreaks(std::string text) {
  if (text.starts_with(kLineEnd)) text.erase(0, kLineEnd.size());
  if (text.ends_with(kLineEnd)) text.erase(text.size() - kLineEnd.size());
  return text;
}

}  // namespace

std::string AddSourceHeader(const std::string& computer, const std::string& text) {
  std::string headed;
  AppendSourceHeader(computer, text, headed);
  return headed;
}

bool AppendSourceHeader(std::string_view computer, std::string_view text, std::string& out) {
  if (TrimmedView(text).empty()) return false;
  const std::string_view source = TrimmedView(computer).empty() ? kNoComputer : computer;
  out.append("SET SOURCE = ").append(source).append(kLineEnd).append(text);
  return true;
}

std::optional<TextPair> SplitSourceHeader(const std::string& text) {
  if (UpperCase(std::string_view(text).substr(0, kHeaderWord.size())) != kHeaderWord)
    return TextPair{kNoComputer, text};
  // 1-based positions, 0 when absent.
  const int equals = Search(text, "=");
  const int lineEnd = Search(text, kLineEnd);
  const int sourceLength = lineEnd - equals - 1;
  if (sourceLength < 0) return std::nullopt;  // no line end, or the "=" stands behind it
  TextPair split;
  split.First = Trim(std::string_view(text).substr(static_cast<std::size_t>(equals),
                                                   static_cast<std::size_t>(sourceLength)));
  split.Second = WithoutOuterLineBreaks(Trim(std::string_view(text).substr(
      static_cast<std::size_t>(lineEnd) - 1 + kLineEnd.size())));
  return split;
}

std::string StripLineBreaks(const std::string& text) {
  return Trim(WithoutOuterLineBreaks(text));
}

}  // namespace nuvik
