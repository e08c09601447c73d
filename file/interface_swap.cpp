// AllocateInterfaceSwap: a free swap name in the interface temp directory.
#include "file/file.h"
#include "host/host.h"
#include "host/state.h"

namespace nuvik {

namespace {
// Each candidate has a fresh random part out of 4096, so a free name turns up
// within a few attempts unless the exists test finds every name taken (a
// broken temp directory); the search then gives up instead of running on.
constexpr int kMaxSwapAttempts = 100;
constexpr double kRandomPartRange = 4095.0;
}  // namespace

std::string AllocateInterfaceSwap(const std::string& path) {
  Host& host = CurrentHost();
  // A missing file is not created here: the removal leaves an empty one.
  const std::string fileName = host.FirstMatch(path);
  InterfaceFileAbsent() = fileName.empty();
  const std::string prefix = Shared().InterfaceTempDir + "\\CFP." + fileName + ".";
  for (int attempt = 1; attempt <= kMaxSwapAttempts; ++attempt) {
    std::string candidate = prefix + HexText(attempt) + "." +
                            HexText(host.Random() * kRandomPartRange) + ".TMP";
    if (host.FirstMatch(candidate).empty()) return candidate;
  }
  return "";
}

}  // namespace nuvik
