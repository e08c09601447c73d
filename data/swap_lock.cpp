#include "data/swap_lock.h"

#include <algorithm>
#include <string>

#include "data/data.h"
#include "data/databank_files.h"
#include "host/log.h"
#include "host/host.h"
#include "host/paths.h"
#include "host/state.h"
#include "host/text.h"

namespace nuvik {

namespace {

// Pauses of the wait grow from 1 ms to this, so a waiter neither spins nor
// misses its turn by long.
constexpr int kLongestPauseMs = 2;
// "!!! Swap conflict [" lines are written at most this often.
constexpr int kConflictLineEveryMs = 1000;
// Names tried for a stale swap kept aside before giving that up.
constexpr int kAsideNamesTried = 1000;

// The time a wait has lasted, counted in the pauses it made, and its log.
class SwapWait {
 public:
  explicit SwapWait(const std::string& swap) : swap_(swap) {}

  // One pause; false once the wait has lasted kSwapWaitLimitMs.
  bool Pause() {
    if (elapsedMs_ >= kSwapWaitLimitMs) return false;
    if (elapsedMs_ >= nextLineMs_) {
      ModuleLog(ModuleLogName::Databank, "!!! Swap conflict [" + swap_ + "]");
      nextLineMs_ = elapsedMs_ + kConflictLineEveryMs;
    }
    CurrentHost().Sleep(pauseMs_);
    elapsedMs_ += pauseMs_;
    pauseMs_ = std::min(pauseMs_ * 2, kLongestPauseMs);
    return true;
  }

  int ElapsedMs() const { return elapsedMs_; }

 private:
  const std::string& swap_;
  int elapsedMs_ = 0;
  int nextLineMs_ = 0;
  int pauseMs_ = 1;
};

// Clears a swap file found while the kernel lock is held, when that can be
// done without losing a line: on first sight, one that holds what the
// databank holds; once `stale`, any. True when the swap path is free now.
bool ClearLeftoverSwap(const std::string& swap, const std::string& path, bool firstSight,
                       bool stale) {
  Host& host = CurrentHost();
  if (firstSight && IsFile(path)) {
    std::string swapLines, databankLines;
    if (ReadWholeFile(swap, &swapLines) && ReadWholeFile(path, &databankLines) &&
        swapLines == databankLines) {
      // Nothing in it that the databank lacks (a rewrite stopped before it
      // put the new databank in place).
      if (!DeleteFile(swap)) return false;
      ModuleLog(ModuleLogName::Databank, "!!! Stale swap [" + swap + "] removed, databank [" + path +
                      "] holds its lines");
      return true;
    }
  }
  if (!stale) return false;
  if (!IsFile(path)) {
    if (!host.Rename(swap, path)) return false;
    ModuleLog(ModuleLogName::Databank, "!!! Stale swap [" + swap + "] restored to [" + path + "]");
    return true;
  }
  for (int n = 1; n <= kAsideNamesTried; ++n) {
    const std::string aside = swap + "." + TrimmedNumberText(n);
    if (IsFile(aside)) continue;
    if (!host.Rename(swap, aside)) return false;
    ModuleLog(ModuleLogName::Databank, "!!! Stale swap [" + swap + "] kept as [" + aside + "]");
    return true;
  }
  return false;
}

}  // namespace

std::string SwapPathOf(const std::string& name) {
  std::string folder;
  if (name != kFileLoc) {
    const std::size_t last = name.rfind('\\');
    const std::string before = last == std::string::npos ? "" : name.substr(0, last);
    const std::size_t inner = before.rfind('\\');
    folder = inner == std::string::npos ? before : before.substr(inner + 1);
  }
  if (folder.empty()) folder = "Root";
  return Shared().DatabankTempDir + "\\DSP." + folder + "." + CurrentHost().FirstMatch(name) + ".TMP";
}

std::string LockPathOf(const std::string& path) { return HiddenFileBeside(path, ".DSP.LCK"); }

bool SwapLock::Take(const std::string& swap, const std::string& path) {
  Release();
  Host& host = CurrentHost();
  const std::string lockPath = LockPathOf(path);
  const int number = host.FreeFileNumber();
  // Read is enough for the kernel lock, and works on a lock file that
  // another user created. Without a lock file (its folder is missing, so no
  // rewrite can succeed there either) only the swap file is waited on.
  if (host.Open(number, lockPath, OpenMode::Read) ||
      host.Open(number, lockPath, OpenMode::Append))
    number_ = number;

  SwapWait wait(swap);
  held_ = true;
  while (held_ && number_ != 0 && !host.Lock(number_, false)) held_ = wait.Pause();

  int swapSeenMs = -1;
  while (held_ && IsFile(swap)) {
    const bool firstSight = swapSeenMs < 0;
    if (firstSight) swapSeenMs = wait.ElapsedMs();
    const bool stale = wait.ElapsedMs() - swapSeenMs >= kStaleSwapMs;
    if (ClearLeftoverSwap(swap, path, firstSight, stale)) {
      swapSeenMs = -1;
      continue;
    }
    held_ = wait.Pause();
  }

  if (!held_) {
    ModuleLog(ModuleLogName::Databank, "!!! Swap wait given up [" + swap + "]");
    Release();
  }
  return held_;
}

void SwapLock::Release() {
  held_ = false;
  if (number_ == 0) return;
  CurrentHost().Close(number_);
  number_ = 0;
}

std::string AllocateSwapHeld(const std::string& name, const std::string& path, SwapLock& lock) {
  const std::string swap = SwapPathOf(name);
  if (lock.Take(swap, path))
    ModuleLog(ModuleLogName::Databank, "Database [" + name + "] ==>> allocated swap [" + swap + "]");
  return swap;
}

}  // namespace nuvik
