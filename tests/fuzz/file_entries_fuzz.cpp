// Arbitrary bytes as an interface file, and as a text with a source header.
//
// Checks ReadTopEntry and DeleteTopEntry against the entry rules written out
// plainly here (a line ends at CR or CR LF, a lone LF stays; a line that
// begins with "---" is a separator; the top entry is everything before the
// second separator line), WriteEntry behind them (whatever the bytes end
// with, the new entry starts on a line of its own and reads back whole), and
// SplitSourceHeader against its own rules and against AddSourceHeader.
#include <cstdint>
#include <optional>
#include <string>

#include "file/file.h"
#include "host/text.h"
#include "support/fuzz_world.h"
#include "support/temp_world.h"

namespace {

using namespace nuvik;
using testing::FuzzCheck;
using testing::TempWorld;

// The trimming rule, written out: blanks (code 32 only) cut at both ends.
std::string Blankless(const std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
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
    FuzzCheck(split && split->First == kNoComputer && split->Second == text,
              "a text without a header splits into no computer and itself");
    return;
  }
  const std::size_t lineEnd = text.find("\r\n");
  const std::size_t equals = text.find('=');
  const bool fails = lineEnd == std::string::npos ||
                     (equals != std::string::npos && equals > lineEnd);
  FuzzCheck(split.has_value() != fails, "SplitSourceHeader fails only on a broken header");
  if (split) {
    FuzzCheck(split->First == Blankless(split->First), "the computer is trimmed");
    FuzzCheck(split->First.find("\r\n") == std::string::npos, "the computer is one line");
    FuzzCheck(split->Second.size() + lineEnd + 2 <= text.size(), "the body follows the header");
  }
}

void CheckHeaderRoundTrip(const std::string& computer, const std::string& body) {
  const std::string text = AddSourceHeader(computer, body);
  if (Blankless(body).empty()) {
    FuzzCheck(text.empty(), "AddSourceHeader of a blank body is empty");
    return;
  }
  if (computer.find("\r\n") != std::string::npos || computer.find('=') != std::string::npos)
    return;
  const std::optional<TextPair> split = SplitSourceHeader(text);
  FuzzCheck(split.has_value(), "an added header splits");
  const std::string trimmed = Blankless(computer);
  FuzzCheck(split->First == (trimmed.empty() ? std::string(kNoComputer) : trimmed),
            "an added header gives its computer back");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string native = testing::FuzzWorld::Get().InRun("fuzz.POF");
  static const std::string path = testing::FuzzWorld::Get().InRunText("fuzz.POF");
  const std::string bytes(reinterpret_cast<const char*>(data), size);

  TempWorld::Write(native, bytes);
  const Expected expected = ExpectedEntries(bytes);
  FuzzCheck(ReadTopEntry(path) == expected.top, "ReadTopEntry");
  FuzzCheck(static_cast<bool>(DeleteTopEntry(path)), "DeleteTopEntry of a readable file");
  FuzzCheck(TempWorld::Read(native) == expected.rest, "DeleteTopEntry");

  // The bytes as a writer stopped mid-entry may leave them, then one entry.
  TempWorld::Write(native, bytes);
  FuzzCheck(static_cast<bool>(WriteEntry(path, "NEXT")), "WriteEntry");
  const std::string file = TempWorld::Read(native);
  const std::string entry = file.substr(file.rfind("--- Entry by CFP Default on "));
  const std::string before = file.substr(0, file.size() - entry.size());
  const std::string lineEnd = bytes.empty() || bytes.ends_with("\r\n") ? ""
                              : bytes.ends_with('\r')                 ? "\n"
                                                                       : "\r\n";
  FuzzCheck(before == bytes + lineEnd, "WriteEntry ends the last line first, with nothing else");
  FuzzCheck(entry.ends_with("\r\nNEXT\r\n") && entry.find('\r') == entry.size() - 8,
            "WriteEntry appends one whole entry");
  FuzzCheck(ExpectedEntries(entry).top == "NEXT\r\n", "the new entry reads back whole");

  CheckSplit(bytes);
  const std::size_t cut = bytes.find('\n');
  if (cut != std::string::npos) CheckHeaderRoundTrip(bytes.substr(0, cut), bytes.substr(cut + 1));
  return 0;
}
