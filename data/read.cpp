// Reading properties: every call reads the databank afresh from its first
// line and takes no lock. Query is the one read that can rewrite: it drops a
// property it finds empty.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "data/data.h"
#include "data/databank_files.h"
#include "data/rewrite.h"
#include "host/host.h"
#include "data/logged_value.h"
#include "host/log.h"
#include "host/state.h"
#include "host/text.h"

namespace nuvik {

namespace {

// When the line's text before its first "=", trimmed and upper-cased, is
// `upperTrimmed`: the text after that "=". In one pass that stops at the
// first character that differs, since Query looks at every line.
std::optional<std::string_view> ValueIfKeyIs(std::string_view line, std::string_view upperTrimmed) {
  std::size_t at = line.find_first_not_of(' ');
  if (at == std::string_view::npos) return std::nullopt;
  for (const char wanted : upperTrimmed) {
    if (at == line.size()) return std::nullopt;
    const char c = line[at];
    // The key ends at the first "=", whatever the sought key holds.
    if (c == '=' || UpperCase(c) != wanted)
      return std::nullopt;
    ++at;
  }
  while (at < line.size() && line[at] == ' ') ++at;
  if (at == line.size() || line[at] != '=') return std::nullopt;
  return line.substr(at + 1);
}

// The part of a line before its first "=", and after it; `holdsEquals` is
// false for a line without one (then `after` is the whole line).
struct LineParts {
  bool holdsEquals = false;
  std::string_view before;
  std::string_view after;
};

LineParts SplitAtFirstEquals(std::string_view line) {
  const std::size_t at = line.find('=');
  if (at == std::string_view::npos) return {false, {}, line};
  return {true, line.substr(0, at), line.substr(at + 1)};
}

// Case-insensitive containment; an empty text contains nothing, not even "".
bool ContainsIgnoringCase(std::string_view text, std::string_view sought) {
  return !text.empty() && Search(text, sought, 1, true) > 0;
}

bool IsEmptyOrMissing(const std::string& path) {
  const std::optional<std::int64_t> length = CurrentHost().Length(path);
  return !length || *length == 0;
}

std::string DatabankPrefix(const std::string& databank, int fileNumber) {
  return "Database " + databank + " serial " + TrimmedNumberText(fileNumber);
}

// The databank's text as the family reads it, and the file number its read
// took.
struct DatabankText {
  int fileNumber = 0;
  bool whole = false;
  std::string content;

  // The part of `content` read as lines: after a read that failed part-way,
  // only its whole lines.
  std::string_view Lines() const {
    const std::string_view read = content;
    return whole ? read : read.substr(0, read.find_last_of('\r') + 1);  // npos + 1 == 0
  }
};

DatabankText ReadDatabankText(const std::string& path) {
  DatabankText text;
  text.whole = static_cast<bool>(ReadWholeFile(path, &text.content, &text.fileNumber));
  return text;
}

// The databank's lines as the family reads them: a line first, the end test
// after it. So a file that is empty or will not open gives one empty line,
// and a read that fails part-way gives the whole lines before it and then an
// empty one. `visit` returns false to stop.
template <typename Visit>
void VisitDatabankLines(const DatabankText& text, Visit visit) {
  if (ForEachLine(text.Lines(), visit) && (!text.whole || text.content.empty()))
    visit(std::string_view());
}

// The same, read from the databank at `path`; returns the file number the
// read took.
template <typename Visit>
int ReadDatabankLines(const std::string& path, Visit visit) {
  const DatabankText text = ReadDatabankText(path);
  VisitDatabankLines(text, visit);
  return text.fileNumber;
}

// Whether `at` begins a line of `text`: every "\r" ends a line, and a "\n"
// right after it belongs to that line end.
bool StartsLine(std::string_view text, std::size_t at) {
  if (at == 0 || text[at - 1] == '\r') return true;
  return text[at - 1] == '\n' && at >= 2 && text[at - 2] == '\r';
}

// Masks that make a byte equal to the sought upper-case one exactly when
// it is that byte in either case: bit 0x20 tells only letters apart.
unsigned char CaseMask(char upper) { return upper >= 'A' && upper <= 'Z' ? 0xDF : 0xFF; }

// Whether the key found at `at` starts its line after spaces and is followed
// by spaces and "=": then the text after that "=" up to the line end.
std::optional<std::string_view> ValueIfKeyAt(std::string_view text, std::size_t at, std::size_t keySize) {
  std::size_t start = at;
  while (start > 0 && text[start - 1] == ' ') --start;
  if (!StartsLine(text, start)) return std::nullopt;
  std::size_t after = at + keySize;
  while (after < text.size() && text[after] == ' ') ++after;
  if (after == text.size() || text[after] != '=') return std::nullopt;
  const std::string_view value = text.substr(after + 1);
  return value.substr(0, value.find('\r'));
}

// Query's line rule found without walking the lines: the text is scanned
// 32 bytes at a time for places whose first and last bytes fit the key, and
// only those are compared whole. Only for a key without "=" or line ends
// (ValueIfKeyIs handles those).
class KeyScan {
 public:
  KeyScan(std::string_view text, std::string_view upperKey)
      : text_(text), key_(upperKey),
        first_(static_cast<unsigned char>(upperKey.front())),
        last_(static_cast<unsigned char>(upperKey.back())),
        firstMask_(CaseMask(upperKey.front())), lastMask_(CaseMask(upperKey.back())) {}

  std::optional<std::string_view> Find() const {
    const std::size_t n = key_.size();
    std::size_t at = 0;
    // A place is looked at once its last byte lies in the text.
    for (; at + 2 * kWidth + n - 1 <= text_.size(); at += 2 * kWidth) {
      const Bytes low = Fits(at), high = Fits(at + kWidth);
      if (!Any(low | high)) continue;
      if (const std::optional<std::string_view> value = FirstOf(at, low)) return value;
      if (const std::optional<std::string_view> value = FirstOf(at + kWidth, high)) return value;
    }
    for (; at + n <= text_.size(); ++at)
      if (const std::optional<std::string_view> value = KeyAt(at)) return value;
    return std::nullopt;
  }

 private:
  using Bytes = unsigned char __attribute__((vector_size(16)));
  static constexpr std::size_t kWidth = sizeof(Bytes);

  static bool Any(Bytes bytes) {
    std::uint64_t halves[2];
    std::memcpy(halves, &bytes, kWidth);
    return (halves[0] | halves[1]) != 0;
  }

  // 0xFF for each of the places from `at` whose first and last bytes fit.
  Bytes Fits(std::size_t at) const {
    Bytes heads, tails;
    std::memcpy(&heads, text_.data() + at, kWidth);
    std::memcpy(&tails, text_.data() + at + key_.size() - 1, kWidth);
    return reinterpret_cast<Bytes>(((heads & firstMask_) == first_) & ((tails & lastMask_) == last_));
  }

  // Rare: kept out of the scan's loop so that its state stays in registers.
  [[gnu::noinline]] std::optional<std::string_view> FirstOf(std::size_t at, Bytes fits) const {
    for (std::size_t i = 0; i < kWidth; ++i)
      if (fits[i])
        if (const std::optional<std::string_view> value = KeyAt(at + i)) return value;
    return std::nullopt;
  }

  std::optional<std::string_view> KeyAt(std::size_t at) const {
    for (std::size_t i = 0; i < key_.size(); ++i)
      if (UpperCase(text_[at + i]) != key_[i]) return std::nullopt;
    return ValueIfKeyAt(text_, at, key_.size());
  }

  std::string_view text_, key_;
  unsigned char first_, last_, firstMask_, lastMask_;
};

std::optional<std::string_view> FindValueOfKey(std::string_view text, std::string_view upperKey) {
  return KeyScan(text, upperKey).Find();
}

bool SearchableKey(std::string_view upperKey) {
  return !upperKey.empty() && upperKey.find_first_of("=\r\n") == std::string_view::npos;
}

}  // namespace

std::string Query(const std::string& databank, const std::string& key) {
  return Query(databank, key, nullptr);
}

std::string Query(const std::string& databank, const std::string& key, Result* removal) {
  if (removal) *removal = Result();
  if (key.empty()) return "";
  const std::string path = ResolveDatabankPath(databank);
  // The databank is read first, and its one open answers whether it is
  // empty; only one that would not open is looked at again by name.
  const DatabankText text = ReadDatabankText(path);
  if (text.content.empty() && (text.whole || IsEmptyOrMissing(path))) return "";

  bool found = false;
  std::string value;
  int fileNumber = 0;
  if (!CurrentHost().FirstMatch(path).empty()) {
    fileNumber = text.fileNumber;
    const std::string wanted = UpperCase(Trim(key));
    std::optional<std::string_view> after;
    if (SearchableKey(wanted)) {
      after = FindValueOfKey(text.Lines(), wanted);
    } else {
      VisitDatabankLines(text, [&](std::string_view line) {
        after = ValueIfKeyIs(line, wanted);
        return !after;
      });
    }
    if (after) {
      found = true;
      value = Trim(*after);
    }
  }
  if (found && value.empty()) {
    // Removed only if still empty when read again under the lock: a value
    // another process set meanwhile stays.
    const Result removed = RemoveEmptyProperty(databank, key);
    if (removal) *removal = removed;
  }

  if (ModuleLogOn(ModuleLogName::Databank))
    ModuleLog(ModuleLogName::Databank, DatabankPrefix(databank, fileNumber) + " Query [" + key + "] ==>> [" +
                                          LoggedValue(key, value) + "]");
  return value;
}

TextPair QueryByLineNumber(const std::string& databank, int lineNumber) {
  TextPair result;
  const std::string path = ResolveDatabankPath(databank);
  if (IsEmptyOrMissing(path)) return result;

  int fileNumber = 0;
  if (!CurrentHost().FirstMatch(path).empty()) {
    bool matched = false;
    int counter = 0;
    fileNumber = ReadDatabankLines(path, [&](std::string_view line) {
      ++counter;
      const LineParts parts = SplitAtFirstEquals(line);
      if (!parts.holdsEquals || counter != lineNumber) return true;
      result = {Trim(parts.before), Trim(parts.after)};
      matched = true;
      return false;
    });
    if (!matched) result = {};
  }

  ModuleLog(ModuleLogName::Databank, DatabankPrefix(databank, fileNumber) + " QueryByLineNumber [" +
                  TrimmedNumberText(lineNumber) + "] ==>> [" + result.First + "=" +
                  LoggedValue(result.First, result.Second) + "]");
  return result;
}

std::string FindEntry(const std::string& databank, const std::string& searchText) {
  std::string result;
  const std::string path = ResolveDatabankPath(databank);

  int fileNumber = 0;
  if (!CurrentHost().FirstMatch(path).empty()) {
    const std::string sought = Trim(searchText);
    fileNumber = ReadDatabankLines(path, [&](std::string_view line) {
      const LineParts parts = SplitAtFirstEquals(line);
      // A matching line without "=" has no key to give: the result stays.
      if (parts.holdsEquals && ContainsIgnoringCase(parts.after, sought))
        result = Trim(parts.before);
      return true;
    });
  }

  ModuleLog(ModuleLogName::Databank, DatabankPrefix(databank, fileNumber) + " FindEntry [" + searchText +
                  "] ==>> [" + result + "]");
  return result;
}

std::string FindSerial(const std::string& databank, const std::string& listName,
                       const std::string& value) {
  std::string result;
  const std::string path = ResolveDatabankPath(databank);

  int fileNumber = 0;
  if (!CurrentHost().FirstMatch(path).empty()) {
    const std::string wantedValue = UpperCase(Trim(value));
    const std::string wantedName = UpperCase(Trim(listName));
    fileNumber = ReadDatabankLines(path, [&](std::string_view line) {
      const LineParts parts = SplitAtFirstEquals(line);
      if (!parts.holdsEquals || !MatchesIgnoringCase(parts.after, wantedValue)) return true;
      const std::string_view key = TrimmedView(parts.before);
      if (ContainsIgnoringCase(key, wantedName)) result = key;
      return true;
    });
  }

  ModuleLog(ModuleLogName::Databank, DatabankPrefix(databank, fileNumber) + " FindSerial ==>> [" + result + "]");
  return result;
}

int FindSerialNumber(const std::string& databank, const std::string& listName,
                     const std::string& value) {
  const std::string key = FindSerial(databank, listName, value);
  if (key.size() <= listName.size()) return 0;
  const double number = ValueOfText(std::string_view(key).substr(listName.size()));
  // A number that does not fit the result fails the conversion: none found.
  if (!(std::fabs(number) < 4294967296.0)) return 0;
  const std::int64_t rounded = Round(number);
  if (rounded > std::numeric_limits<int>::max() || rounded < std::numeric_limits<int>::min())
    return 0;
  return static_cast<int>(rounded);
}

int CountEntries(const std::string& databank) {
  const std::string path = ResolveDatabankPath(databank);
  if (IsEmptyOrMissing(path)) return 0;

  int count = 0;
  int fileNumber = 0;
  bool lastLineEmpty = true;
  if (!CurrentHost().FirstMatch(path).empty()) {
    fileNumber = ReadDatabankLines(path, [&](std::string_view line) {
      ++count;
      lastLineEmpty = line.empty();
      return true;
    });
  }
  // A final empty line is no entry; an unlisted file reads nothing, and its
  // "last line" counts as empty too.
  if (lastLineEmpty) --count;

  ModuleLog(ModuleLogName::Databank, DatabankPrefix(databank, fileNumber) + "==>> [" + TrimmedNumberText(count) +
                  "]");
  return count;
}

}  // namespace nuvik
