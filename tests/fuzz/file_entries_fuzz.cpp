// Arbitrary bytes as an interface file, and as a text with a source header.
//
// Checks ReadTopEntry and DeleteTopEntry against the entry rules written out
// plainly here (a line ends at CR or CR LF, a lone LF stays; a line that
// begins with "---" is a separator; the top entry is everything before the
// second separator line), and SplitSourceHeader against its own rules and
// against AddSourceHeader.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "file/file.h"
#include "host/paths.h"
#include "host/state.h"
#include "host/text.h"

namespace {

using namespace nuvik;

struct Place {
  std::string native;  // the interface file
  std::string path;    // its path text
};

const Place& ThePlace() {
  static const Place place = [] {
    std::string root = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    root += "/nuvik-fuzz-XXXXXX";
    if (!mkdtemp(root.data())) std::abort();
    const std::string run = root + "/run", temp = root + "/temp";
    mkdir(run.c_str(), 0700);
    mkdir(temp.c_str(), 0700);
    setenv("NUVIK_RUN_DIR", run.c_str(), 1);
    setenv("NUVIK_DRIVES", (root + "/drives").c_str(), 1);
    setenv("NUVIK", temp.c_str(), 1);
    ResetSharedState();
    return Place{run + "/fuzz.POF", DriveText(run) + "\\fuzz.POF"};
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

void Check(bool condition) {
  if (!condition) std::abort();
}

struct Expected {
  std::string top;
  std::string rest;
};

Expected ExpectedEntries(const std::string& bytes) {
  Expected expected;
  bool seen = false;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t cr = bytes.find('\r', start);
    std::size_t end = cr == std::string::npos ? bytes.size() : cr;
    std::size_t next = end == bytes.size() ? end : end + 1;
    if (next < bytes.size() && bytes[next] == '\n' && cr != std::string::npos) ++next;
    const std::string line = bytes.substr(start, end - start);
    if (line.compare(0, 3, "---") == 0) {
      if (seen) {
        expected.rest = bytes.substr(start);
        break;
      }
      seen = true;
    } else {
      expected.top += line + "\r\n";
    }
    start = next;
  }
  return expected;
}

void CheckSplit(const std::string& text) {
  const std::optional<TextPair> split = SplitSourceHeader(text);
  if (UpperCase(text.substr(0, 10)) != "SET SOURCE") {
    Check(split && split->First == kNoComputer && split->Second == text);
    return;
  }
  const std::size_t lineEnd = text.find("\r\n");
  const std::size_t equals = text.find('=');
  const bool fails = lineEnd == std::string::npos ||
                     (equals != std::string::npos && equals > lineEnd);
  Check(split.has_value() != fails);
  if (split) {
    Check(split->First == Trim(split->First));
    Check(split->First.find("\r\n") == std::string::npos);
    Check(split->Second.size() + lineEnd + 2 <= text.size());
  }
}

void CheckHeaderRoundTrip(const std::string& computer, const std::string& body) {
  const std::string text = AddSourceHeader(computer, body);
  if (Trim(body).empty()) {
    Check(text.empty());
    return;
  }
  if (computer.find("\r\n") != std::string::npos || computer.find('=') != std::string::npos)
    return;
  const std::optional<TextPair> split = SplitSourceHeader(text);
  Check(split.has_value());
  Check(split->First == (Trim(computer).empty() ? std::string(kNoComputer) : Trim(computer)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Place& place = ThePlace();
  const std::string bytes(reinterpret_cast<const char*>(data), size);

  WriteFile(place.native, bytes);
  const Expected expected = ExpectedEntries(bytes);
  Check(ReadTopEntry(place.path) == expected.top);
  DeleteTopEntry(place.path);
  Check(ReadFile(place.native) == expected.rest);

  CheckSplit(bytes);
  const std::size_t cut = bytes.find('\n');
  if (cut != std::string::npos) CheckHeaderRoundTrip(bytes.substr(0, cut), bytes.substr(cut + 1));
  return 0;
}
