#include "data/swap_lock.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "data/data.h"
#include "data/databank_files.h"
#include "host/host.h"
#include "host/log.h"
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
// Lock files are held under file numbers from here up, the range the
// family's hosts keep apart from the numbers operations take for their files.
constexpr int kFirstLockNumber = 256;

void Log(const std::string& message) { ModuleLog(ModuleLogName::Databank, message); }

// The kernel locks this process holds, by lock file, with the number of
// turns taken on each (the locks are re-entrant within the process: a
// second flock on a second open of the file would wait for ourselves).
struct HeldLockFile {
  int number = 0;
  int turns = 0;
};

std::map<std::string, HeldLockFile>& HeldLockFiles() {
  static std::map<std::string, HeldLockFile> held;
  return held;
}

int FreeLockNumber() {
  std::set<int> used;
  for (const auto& [path, held] : HeldLockFiles()) used.insert(held.number);
  int number = kFirstLockNumber;
  while (used.count(number)) ++number;
  return number;
}

// Opens a lock file, creating it when missing, without following a link at
// its path and only when it is a regular file (the host never blocks on a
// FIFO). A lock file this user cannot write (another user made it) is
// opened to read, which is enough for the kernel lock, once it is known to
// be the very regular file found at the path.
Result OpenLockFile(int number, const std::string& lockPath) {
  Host& host = CurrentHost();
  const Result appended = host.Open(number, lockPath, OpenMode::Append);
  if (appended) return appended;
  const int error = appended.ErrorNumber();
  if (error == ENOENT) return appended;
  const std::optional<FileStatus> found = host.LinkStatus(lockPath);
  if (found && !found->regular)
    return Result::Refusal(found->symlink ? "is a symbolic link" : "not a regular file")
        .During("opening " + lockPath);
  if (!found || (error != EACCES && error != EPERM && error != EROFS))
    return appended.During("opening " + lockPath);
  if (Result read = host.Open(number, lockPath, OpenMode::Read); !read)
    return read.During("opening " + lockPath);
  const std::optional<FileStatus> opened = host.OpenStatus(number);
  if (opened && opened->device == found->device && opened->inode == found->inode) return Result();
  IgnoreBestEffort(host.Close(number), "a lock file only read");
  return Result::Refusal("lock file " + lockPath + " was replaced while it was opened");
}

// True when the file found at the swap path is the databank itself: the
// second name that a rewrite of ours makes, left by one that was killed.
bool IsSecondNameOfDatabank(const FileStatus& swap, const std::string& path) {
  if (!swap.regular) return false;
  const std::optional<FileStatus> databank = CurrentHost().LinkStatus(path);
  return databank && databank->regular && databank->device == swap.device &&
         databank->inode == swap.inode;
}

bool HoldsContent(const std::string& path, const std::string& content) {
  std::string other;
  return IsFile(path) && ReadWholeFile(path, &other) && other == content;
}

// Clears a swap file that has stood there for the stale age, without
// losing a line and without moving it into any databank (nothing tells
// whose lines it holds): removed when the databank or a kept copy holds the
// same, else kept aside under the first free of kKeptSwaps names, the
// oldest kept copy giving way when all are taken. True when the swap path
// is free now.
bool ClearStaleSwap(const std::string& swap, const std::string& path) {
  Host& host = CurrentHost();
  const std::optional<FileStatus> found = host.LinkStatus(swap);
  if (!found) return true;
  std::string content;
  const bool readable = found->regular && ReadWholeFile(swap, &content);
  if (readable && HoldsContent(path, content)) {
    if (!DeleteFile(swap)) return false;
    Log("!!! Stale swap [" + swap + "] removed, databank [" + path + "] holds its lines");
    return true;
  }
  std::string freeName, oldest;
  std::int64_t oldestModified = std::numeric_limits<std::int64_t>::max();
  for (int n = 1; n <= kKeptSwaps; ++n) {
    const std::string aside = swap + "." + TrimmedNumberText(n);
    const std::optional<FileStatus> kept = host.LinkStatus(aside);
    if (!kept) {
      if (freeName.empty()) freeName = aside;
      continue;
    }
    if (readable && kept->regular && HoldsContent(aside, content)) {
      if (!DeleteFile(swap)) return false;
      Log("!!! Stale swap [" + swap + "] removed, [" + aside + "] holds its lines");
      return true;
    }
    if (kept->modified < oldestModified) {
      oldestModified = kept->modified;
      oldest = aside;
    }
  }
  if (freeName.empty()) {
    if (!DeleteFile(oldest)) return false;
    Log("!!! Kept swap [" + oldest + "] removed, the oldest of " + TrimmedNumberText(kKeptSwaps));
    freeName = oldest;
  }
  if (!host.Rename(swap, freeName)) return false;
  Log("!!! Stale swap [" + swap + "] kept as [" + freeName + "]");
  return true;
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

std::string SwapLockPathOf(const std::string& swap) {
  // Split at the last "\" only: a swap name may hold a ":" of its own.
  const std::size_t cut = swap.rfind('\\');
  const std::size_t nameStart = cut == std::string::npos ? 0 : cut + 1;
  return swap.substr(0, nameStart) + "." + swap.substr(nameStart) + ".LCK";
}

bool SwapLock::Pause() {
  if (waitedMs_ >= kSwapWaitLimitMs) return false;
  if (waitedMs_ >= nextLineMs_) {
    Log("!!! Swap conflict [" + swap_ + "]");
    nextLineMs_ = waitedMs_ + kConflictLineEveryMs;
  }
  CurrentHost().Sleep(pauseMs_);
  waitedMs_ += pauseMs_;
  pauseMs_ = std::min(pauseMs_ * 2, kLongestPauseMs);
  return true;
}

Result SwapLock::GiveUp(const std::string& why) {
  Log("!!! Swap wait given up [" + swap_ + "]");
  Release();
  return Result::Refusal(why + " for " + TrimmedNumberText(kSwapWaitLimitMs / 1000) + " s");
}

Result SwapLock::Take(const std::string& swap, const std::string& path) {
  Release();
  swap_ = swap;
  path_ = path;
  waitedMs_ = nextLineMs_ = 0;
  pauseMs_ = 1;
  Host& host = CurrentHost();
  for (const std::string& lockPath : {LockPathOf(path), SwapLockPathOf(swap)}) {
    auto& held = HeldLockFiles();
    if (auto it = held.find(lockPath); it != held.end()) {
      ++it->second.turns;
      locks_.push_back(lockPath);
      continue;
    }
    const int number = FreeLockNumber();
    if (Result opened = OpenLockFile(number, lockPath); !opened) {
      // In a folder that does not exist there is no file to guard: a
      // rewrite there fails when it creates its first file, and says so.
      if (opened.ErrorNumber() == ENOENT) continue;
      Release();
      return opened;
    }
    for (;;) {
      const Result locked = host.Lock(number, false);
      if (locked) break;
      if (locked.ErrorNumber() != EWOULDBLOCK) {
        IgnoreBestEffort(host.Close(number), "a lock file only read");
        Release();
        return locked.During("locking " + lockPath);
      }
      if (!Pause()) {
        IgnoreBestEffort(host.Close(number), "a lock file only read");
        return GiveUp("another process held " + lockPath);
      }
    }
    held[lockPath] = {number, 1};
    locks_.push_back(lockPath);
  }
  return WaitForFreeSwap();
}

Result SwapLock::WaitForFreeSwap() {
  Host& host = CurrentHost();
  int seenAtMs = -1;
  while (const std::optional<FileStatus> found = host.LinkStatus(swap_)) {
    if (IsSecondNameOfDatabank(*found, path_) && DeleteFile(swap_)) {
      Log("!!! Stale swap [" + swap_ + "] removed, databank [" + path_ + "] holds its lines");
      continue;
    }
    if (seenAtMs < 0) {
      seenAtMs = waitedMs_;
    } else if (waitedMs_ - seenAtMs >= kStaleSwapMs) {
      if (ClearStaleSwap(swap_, path_)) {
        seenAtMs = -1;
        continue;
      }
      seenAtMs = waitedMs_;  // tried again after another stale age
    }
    if (!Pause()) return GiveUp("the swap " + swap_ + " stood there");
  }
  return Result();
}

void SwapLock::Release() {
  auto& held = HeldLockFiles();
  for (auto lock = locks_.rbegin(); lock != locks_.rend(); ++lock) {
    auto it = held.find(*lock);
    if (it == held.end() || --it->second.turns > 0) continue;
    IgnoreBestEffort(CurrentHost().Close(it->second.number), "letting a lock go");
    held.erase(it);
  }
  locks_.clear();
}

std::string AllocateSwapHeld(const std::string& name, const std::string& path, SwapLock& lock,
                             Result& taken) {
  const std::string swap = SwapPathOf(name);
  taken = lock.Take(swap, path);
  if (taken) Log("Database [" + name + "] ==>> allocated swap [" + swap + "]");
  return swap;
}

}  // namespace nuvik
