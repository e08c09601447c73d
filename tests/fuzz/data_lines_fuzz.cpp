// Arbitrary bytes as a databank: the line reader and the property rules.
//
// Input: a key up to the first LF, then the databank's bytes. Checks the
// reads against the line rules (a line ends at CR or CR LF; a lone LF stays)
// and that a Set leaves exactly one line for the key, at the end, and none of
// the lines a rewrite drops.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "data/data.h"
#include "host/paths.h"
#include "host/state.h"
#include "host/text.h"

namespace {

using namespace nuvik;

// The fuzzer's own folder, removed at exit and before a reported fault.
std::string folder;

void RemoveFolder() {
  std::error_code ignored;
  if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
}

struct Place {
  std::string databankFile;  // native
  std::string databank;      // the name passed to the operations
};

const Place& ThePlace() {
  static const Place place = [] {
    std::string root = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    root += "/nuvik-data-fuzz-XXXXXX";
    if (!mkdtemp(root.data())) std::abort();
    folder = root;
    std::atexit(RemoveFolder);
    const std::string run = root + "/run", temp = root + "/temp";
    mkdir(run.c_str(), 0700);
    mkdir(temp.c_str(), 0700);
    setenv("NUVIK_RUN_DIR", run.c_str(), 1);
    setenv("NUVIK_DRIVES", (root + "/drives").c_str(), 1);
    setenv("NUVIK", temp.c_str(), 1);
    ResetSharedState();
    return Place{run + "/fuzz.db", DriveText(run) + "\\fuzz.db"};
  }();
  return place;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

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

bool HoldsEquals(const std::string& line) { return line.find('=') != std::string::npos; }
std::string Before(const std::string& line) { return Trim(line.substr(0, line.find('='))); }
std::string After(const std::string& line) { return Trim(line.substr(line.find('=') + 1)); }

// The lines a rewrite by Set keeps of the old databank.
bool KeptBySet(const std::string& line, const std::string& upperKey) {
  const std::string trimmed = Trim(line);
  if (trimmed.empty() || trimmed.front() == '=' || trimmed.back() == '=') return false;
  const std::size_t equals = line.find('=');
  return !(equals != std::string::npos && equals > 0 && UpperCase(Before(line)) == upperKey);
}

void Check(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "invariant broken: %s\n", what);
  RemoveFolder();
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Place& place = ThePlace();
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = input.find('\n');
  if (split == std::string::npos) return 0;
  std::string key = input.substr(0, split);
  const std::string bytes = input.substr(split + 1);
  WriteFile(place.databankFile, bytes);
  const std::vector<std::string> lines = Lines(bytes);

  // CountEntries: every line, less a final empty one.
  int expectedCount = 0;
  if (!lines.empty()) expectedCount = static_cast<int>(lines.size()) - (lines.back().empty() ? 1 : 0);
  Check(CountEntries(place.databank) == expectedCount, "CountEntries");

  for (int n = 0; n <= static_cast<int>(lines.size()) + 1 && n < 6; ++n) {
    TextPair expected;
    if (n >= 1 && n <= static_cast<int>(lines.size()) && HoldsEquals(lines[n - 1]))
      expected = {Before(lines[n - 1]), After(lines[n - 1])};
    Check(QueryByLineNumber(place.databank, n) == expected, "QueryByLineNumber");
  }

  const std::string found = FindEntry(place.databank, key);
  bool isKey = found.empty();
  for (const std::string& line : lines)
    if (HoldsEquals(line) && Before(line) == found) isKey = true;
  Check(isKey, "FindEntry gives a key of the databank");

  // Query: the first line with the key; an empty value is removed.
  const std::string upperKey = UpperCase(Trim(key));
  std::string expectedValue;
  bool present = false;
  for (const std::string& line : lines) {
    if (HoldsEquals(line) && UpperCase(Before(line)) == upperKey) {
      present = true;
      expectedValue = After(line);
      break;
    }
  }
  Check(Query(place.databank, key) == (key.empty() ? "" : expectedValue), "Query");
  if (present && !key.empty() && expectedValue.empty() && !upperKey.empty()) {
    for (const std::string& line : Lines(ReadFile(place.databankFile)))
      Check(!(HoldsEquals(line) && line.find('=') > 0 && UpperCase(Before(line)) == upperKey),
            "Query removes an empty property");
  }

  // Set: exactly one line for the key, the last; the kept lines in order.
  if (upperKey.empty() || HoldsEquals(key) || key.find('\r') != std::string::npos) return 0;
  const std::vector<std::string> before = Lines(ReadFile(place.databankFile));
  Set(place.databank, key, " value ");
  std::vector<std::string> expected;
  for (const std::string& line : before)
    if (KeptBySet(line, upperKey)) expected.push_back(line);
  expected.push_back(Trim(key) + "=value");
  Check(Lines(ReadFile(place.databankFile)) == expected, "Set rewrites the databank");
  Check(Query(place.databank, key) == "value", "Query after Set");
  return 0;
}
