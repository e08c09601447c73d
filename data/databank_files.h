// File steps shared by the reads, the swap lock and the rewrite of
// databanks, each taken literally: a name that holds "*" or "?" names one
// file, not a set; and the rules by which their lines are read.
#pragma once

#include <string>
#include <string_view>

#include "host/result.h"
#include "host/text.h"

namespace nuvik {

// True when an ordinary file has exactly this path.
bool IsFile(const std::string& path);
// The whole content of the file; fails when it cannot be opened or read to
// its end (then `content` holds what was read before). `fileNumber`, when
// given, receives the file number the read took.
Result ReadWholeFile(const std::string& path, std::string* content, int* fileNumber = nullptr);
// Removes the one file at the path. A name with wildcards is left alone (the
// host would remove every file it matches), and the call fails.
Result DeleteFile(const std::string& path);

// --- lines ---
// Calls `visit` with each line of `text`, as the host's ReadLine gives
// them: every CR ends a line, a LF right after it belongs to that end, and
// a lone LF stays in its line. `visit` returns false to stop; returns false
// when it stopped. (An empty text has no line: the family reads one empty
// line there, which each caller adds as its rule says.)
template <typename Visit>
bool ForEachLine(std::string_view text, Visit visit) {
  while (!text.empty()) {
    const std::size_t end = text.find('\r');
    const std::string_view line = text.substr(0, end);
    if (end == std::string_view::npos) {
      text = {};
    } else {
      text.remove_prefix(end + 1);
      if (!text.empty() && text.front() == '\n') text.remove_prefix(1);
    }
    if (!visit(line)) return false;
  }
  return true;
}

// Whether `text`, trimmed and upper-cased, is `upperTrimmed`.
inline bool MatchesIgnoringCase(std::string_view text, std::string_view upperTrimmed) {
  const std::string_view trimmed = TrimmedView(text);
  if (trimmed.size() != upperTrimmed.size()) return false;
  for (std::size_t i = 0; i < trimmed.size(); ++i)
    if (UpperCase(trimmed[i]) != upperTrimmed[i]) return false;
  return true;
}

}  // namespace nuvik
