// AllocateInterfaceSwap: a free swap name in the interface temp directory.
#include "file/file.h"
#include "host/host.h"
#include "host/state.h"

#include <vector>

namespace nuvik {

namespace {
// Each candidate has a fresh random part out of 4096, so a free name turns up
// within a few attempts unless the exists test finds every name taken (a
// broken temp directory); the search then gives up instead of running on.
constexpr int kMaxSwapAttempts = 100;
constexpr double kRandomPartRange = 4095.0;
}  // namespace

namespace {

// The swap names of the file are prefix + attempt + "." + random part +
// ".TMP"; with `noneTaken`, no name with the prefix exists at all.
std::string FreeSwapName(const std::string& prefix, bool noneTaken) {
  Host& host = CurrentHost();
  for (int attempt = 1; attempt <= kMaxSwapAttempts; ++attempt) {
    std::string candidate = prefix + HexText(attempt) + "." +
                            HexText(host.Random() * kRandomPartRange) + ".TMP";
    if (noneTaken || host.FirstMatch(candidate).empty()) return candidate;
  }
  return "";
}

std::string SwapPrefix(const std::string& path) {
  // A missing file is not created here: the removal leaves an empty one.
  const std::string fileName = CurrentHost().FirstMatch(path);
  InterfaceFileAbsent() = fileName.empty();
  return Shared().InterfaceTempDir + "\\CFP." + fileName + ".";
}

}  // namespace

std::string AllocateInterfaceSwap(const std::string& path) {
  return FreeSwapName(SwapPrefix(path), false);
}

std::vector<std::string> AllocateInterfaceSwaps(const std::string& path, std::size_t count) {
  const std::string prefix = SwapPrefix(path);
  // One look at the folder stands for a test of each name when no swap name
  // of this file is there at all (the usual case: nothing is written under
  // them); a name that a pattern cannot spell is tested name by name.
  const std::size_t name = prefix.find_last_of('\\') + 1;
  const bool noneTaken = prefix.find_first_of("*?[", name) == std::string::npos &&
                         CurrentHost().FirstMatch(prefix + "*").empty();
  std::vector<std::string> swaps;
  swaps.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    swaps.push_back(FreeSwapName(prefix, noneTaken));
    if (swaps.back().empty()) return {};
  }
  return swaps;
}

}  // namespace nuvik
