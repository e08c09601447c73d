// Reading properties: every call reads the databank afresh from its first
// line and takes no lock. Query is the one read that can rewrite: it drops a
// property it finds empty.
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "data/data.h"
#include "data/read_internal.h"
#include "host/host.h"
#include "host/log.h"
#include "host/state.h"
#include "host/text.h"

namespace nuvik {

namespace {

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
  if (text.empty()) return false;
  return Search(text, sought, 1, true) > 0;
}

bool IsEmptyOrMissing(const std::string& path) {
  const std::optional<std::int64_t> length = CurrentHost().Length(path);
  return !length || *length == 0;
}

std::string DatabankPrefix(const std::string& databank, int fileNumber) {
  return "Database " + databank + " serial " + TrimmedNumberText(fileNumber);
}

}  // namespace

int ReadDatabankLines(const std::string& path,
                      const std::function<bool(const std::string& line)>& visit) {
  Host& host = CurrentHost();
  const int number = host.FreeFileNumber();
  host.Open(number, path, OpenMode::Read);
  // A line first, the end test after it: an empty file (or one that will not
  // open) still hands one empty line over. A failed read ends the reading.
  for (;;) {
    std::string line;
    const bool read = host.ReadLine(number, &line);
    if (!read) line.clear();
    if (!visit(line) || !read || host.AtEnd(number)) break;
  }
  host.Close(number);
  return number;
}

void LogDatabankLine(const std::string& message) {
  if (Shared().DatabankLogOn) WriteDatabankLog(message);
}

std::string Query(const std::string& databank, const std::string& key) {
  if (key.empty()) return "";
  const std::string path = ResolveDatabankPath(databank);
  if (IsEmptyOrMissing(path)) return "";

  bool found = false;
  std::string value;
  int fileNumber = 0;
  if (!CurrentHost().Exists(path).empty()) {
    const std::string wanted = UpperCase(Trim(key));
    fileNumber = ReadDatabankLines(path, [&](const std::string& line) {
      const LineParts parts = SplitAtFirstEquals(line);
      if (!parts.holdsEquals || UpperCase(Trim(parts.before)) != wanted) return true;
      found = true;
      value = Trim(parts.after);
      return false;
    });
  }
  if (found && value.empty()) RemoveEntry(databank, key);

  LogDatabankLine(DatabankPrefix(databank, fileNumber) + " Query [" + key + "] ==>> [" + value +
                  "]");
  return value;
}

TextPair QueryByLineNumber(const std::string& databank, int lineNumber) {
  TextPair result;
  const std::string path = ResolveDatabankPath(databank);
  if (IsEmptyOrMissing(path)) return result;

  int fileNumber = 0;
  if (!CurrentHost().Exists(path).empty()) {
    bool matched = false;
    int counter = 0;
    fileNumber = ReadDatabankLines(path, [&](const std::string& line) {
      ++counter;
      const LineParts parts = SplitAtFirstEquals(line);
      if (!parts.holdsEquals || counter != lineNumber) return true;
      result = {Trim(parts.before), Trim(parts.after)};
      matched = true;
      return false;
    });
    if (!matched) result = {};
  }

  LogDatabankLine(DatabankPrefix(databank, fileNumber) + " QueryByLineNumber [" +
                  TrimmedNumberText(lineNumber) + "] ==>> [" + result.First + "=" +
                  result.Second + "]");
  return result;
}

std::string FindEntry(const std::string& databank, const std::string& searchText) {
  std::string result;
  const std::string path = ResolveDatabankPath(databank);

  int fileNumber = 0;
  if (!CurrentHost().Exists(path).empty()) {
    const std::string sought = Trim(searchText);
    fileNumber = ReadDatabankLines(path, [&](const std::string& line) {
      const LineParts parts = SplitAtFirstEquals(line);
      // A matching line without "=" has no key to give: the result stays.
      if (parts.holdsEquals && ContainsIgnoringCase(parts.after, sought))
        result = Trim(parts.before);
      return true;
    });
  }

  LogDatabankLine(DatabankPrefix(databank, fileNumber) + " FindEntry [" + searchText +
                  "] ==>> [" + result + "]");
  return result;
}

std::string FindSerial(const std::string& databank, const std::string& listName,
                       const std::string& value) {
  std::string result;
  const std::string path = ResolveDatabankPath(databank);

  int fileNumber = 0;
  if (!CurrentHost().Exists(path).empty()) {
    const std::string wantedValue = UpperCase(Trim(value));
    const std::string wantedName = UpperCase(Trim(listName));
    fileNumber = ReadDatabankLines(path, [&](const std::string& line) {
      const LineParts parts = SplitAtFirstEquals(line);
      if (!parts.holdsEquals || UpperCase(Trim(parts.after)) != wantedValue) return true;
      const std::string key = Trim(parts.before);
      if (ContainsIgnoringCase(key, wantedName)) result = key;
      return true;
    });
  }

  LogDatabankLine(DatabankPrefix(databank, fileNumber) + " FindSerial ==>> [" + result + "]");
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
  std::string lastLine;
  if (!CurrentHost().Exists(path).empty()) {
    fileNumber = ReadDatabankLines(path, [&](const std::string& line) {
      ++count;
      lastLine = line;
      return true;
    });
  }
  // A final empty line is no entry; an unlisted file reads nothing, and its
  // "last line" counts as empty too.
  if (lastLine.empty()) --count;

  LogDatabankLine(DatabankPrefix(databank, fileNumber) + "==>> [" + TrimmedNumberText(count) +
                  "]");
  return count;
}

}  // namespace nuvik
