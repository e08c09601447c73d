// Arbitrary bytes as a databank: the line reader and the property rules.
//
// Input: a key up to the first LF, then the databank's bytes. Checks the
// reads against the line rules (a line ends at CR or CR LF; a lone LF stays)
// and that a Set leaves exactly one line for the key, at the end, and none of
// the lines a rewrite drops.
#include <cstdint>
#include <string>
#include <vector>

#include "data/data.h"
#include "host/text.h"
#include "support/fuzz_world.h"
#include "support/temp_world.h"

namespace {

using namespace nuvik;
using testing::FuzzCheck;
using testing::TempWorld;

// A line ends at CR or CR LF; text after the last line end is a last line.
std::vector<std::string> Lines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\r') {
      line += bytes[i];
      continue;
    }
    lines.push_back(line);
    line.clear();
    if (i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// The model below is written from the family's rules, not from the code:
// its own trim (blanks only), its own upper case (a to z only).
std::string BlanksCut(const std::string& text) {
  std::size_t first = 0, last = text.size();
  while (first < last && text[first] == ' ') ++first;
  while (last > first && text[last - 1] == ' ') --last;
  return text.substr(first, last - first);
}

std::string Upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

bool HoldsEquals(const std::string& line) { return line.find('=') != std::string::npos; }
std::string Before(const std::string& line) { return BlanksCut(line.substr(0, line.find('='))); }
std::string After(const std::string& line) { return BlanksCut(line.substr(line.find('=') + 1)); }

// The lines a rewrite by Set keeps of the old databank: the first rule that
// fits a line decides.
bool KeptBySet(const std::string& line, const std::string& upperKey) {
  enum class Rule { KeyMatch, StartsWithEquals, EndsWithEquals, Empty, Other };
  const std::string trimmed = BlanksCut(line);
  Rule rule = Rule::Other;
  if (HoldsEquals(line) && line.find('=') >= 1 && Upper(Before(line)) == upperKey)
    rule = Rule::KeyMatch;
  else if (!trimmed.empty() && trimmed.front() == '=')
    rule = Rule::StartsWithEquals;
  else if (!trimmed.empty() && trimmed.back() == '=')
    rule = Rule::EndsWithEquals;
  else if (trimmed.empty())
    rule = Rule::Empty;
  return rule == Rule::Other;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string databankFile = testing::FuzzWorld::Get().InRun("fuzz.db");
  static const std::string databank = testing::FuzzWorld::Get().InRunText("fuzz.db");
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = input.find('\n');
  if (split == std::string::npos) return 0;
  std::string key = input.substr(0, split);
  const std::string bytes = input.substr(split + 1);
  TempWorld::Write(databankFile, bytes);
  const std::vector<std::string> lines = Lines(bytes);

  // CountEntries: every line, less a final empty one.
  int expectedCount = 0;
  if (!lines.empty()) expectedCount = static_cast<int>(lines.size()) - (lines.back().empty() ? 1 : 0);
  FuzzCheck(CountEntries(databank) == expectedCount, "CountEntries");

  for (int n = 0; n <= static_cast<int>(lines.size()) + 1 && n < 6; ++n) {
    TextPair expected;
    if (n >= 1 && n <= static_cast<int>(lines.size()) && HoldsEquals(lines[n - 1]))
      expected = {Before(lines[n - 1]), After(lines[n - 1])};
    FuzzCheck(QueryByLineNumber(databank, n) == expected, "QueryByLineNumber");
  }

  const std::string found = FindEntry(databank, key);
  bool isKey = found.empty();
  for (const std::string& line : lines)
    if (HoldsEquals(line) && Before(line) == found) isKey = true;
  FuzzCheck(isKey, "FindEntry gives a key of the databank");

  // Query: the first line with the key; an empty value is removed.
  const std::string upperKey = Upper(BlanksCut(key));
  std::string expectedValue;
  bool present = false;
  for (const std::string& line : lines) {
    if (HoldsEquals(line) && Upper(Before(line)) == upperKey) {
      present = true;
      expectedValue = After(line);
      break;
    }
  }
  FuzzCheck(Query(databank, key) == (key.empty() ? "" : expectedValue), "Query");
  if (present && !key.empty() && expectedValue.empty() && !upperKey.empty()) {
    for (const std::string& line : Lines(TempWorld::Read(databankFile)))
      FuzzCheck(!(HoldsEquals(line) && line.find('=') > 0 && Upper(Before(line)) == upperKey),
            "Query removes an empty property");
  }

  // Set: exactly one line for the key, the last; the kept lines in order.
  if (upperKey.empty() || HoldsEquals(key) || key.find('\r') != std::string::npos) return 0;
  const std::vector<std::string> before = Lines(TempWorld::Read(databankFile));
  FuzzCheck(static_cast<bool>(Set(databank, key, " value ")), "Set of a key without CR or equals");
  std::vector<std::string> expected;
  for (const std::string& line : before)
    if (KeptBySet(line, upperKey)) expected.push_back(line);
  expected.push_back(BlanksCut(key) + "=value");
  FuzzCheck(Lines(TempWorld::Read(databankFile)) == expected, "Set rewrites the databank");
  FuzzCheck(Query(databank, key) == "value", "Query after Set");
  return 0;
}
