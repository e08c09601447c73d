// The swap lock of a databank: who may rewrite it, and when.
//
// Every rewrite of one databank takes turns through three things:
//
//   - the lock file beside the databank ("." + file name + ".DSP.LCK", in
//     the databank's own folder), on which the rewriting process holds a
//     kernel lock (flock). It serialises every rewrite of that file whatever
//     name or swap path the caller used;
//   - the lock file beside the swap path ("." + swap name + ".LCK", in the
//     temp folder). Two databanks whose swap names coincide (a\run\x and
//     b\run\x, or relative names) take turns through it instead of one of
//     them finding the swap path taken;
//   - the databank swap file (DatabankTempDir + "\DSP." + folder + "." +
//     file + ".TMP"), the lock that the family's programs see. It exists only
//     while a rewrite runs and holds the databank's old lines.
//
// A process that dies lets go of its kernel locks at once. Within a process
// the kernel locks are re-entrant: an operation that runs another under the
// lock it holds (a serial list's read-decide-write, a query's removal) does
// not wait on itself. Lock files are held under file numbers from 256 up,
// so the numbers that the log lines show stay those of the files an
// operation works on. A lock file is opened without following a link and
// only when it is a regular file; one whose folder does not exist is not
// taken (there is no file there to guard, and a rewrite there fails when it
// creates its first file).
//
// Calling sequence: AllocateSwapHeld (waits, logs the AllocateSwap lines and
// takes the lock), then the rewrite, then Release (or the destructor).
//
// A swap file found while the kernel locks are held is not a rewrite of
// ours. The second name that a killed rewrite of ours left (the very file
// the databank is: same device and inode) is removed at once. Any other may
// belong to a program that takes no kernel lock and is rewriting the
// databank from it: it is waited on, and once it has stood there for
// kStaleSwapMs it is cleared without losing a line and without moving it
// into any databank: removed when the databank or a kept copy holds what it
// holds, else kept aside as swap path + "." + 1 to kKeptSwaps (the oldest
// copy goes when all are taken). Each step is logged. No wait is endless:
// after kSwapWaitLimitMs the wait is given up and the rewrite does not run.
#pragma once

#include <string>
#include <vector>

#include "host/result.h"

namespace nuvik {

// A swap file left alone this long by its writer counts as stale.
inline constexpr int kStaleSwapMs = 3000;
// The longest wait for a databank, after which a rewrite is given up.
inline constexpr int kSwapWaitLimitMs = 30000;
// How many stale swaps are kept aside for one swap path: enough to keep the
// lines of a few crashes for a person to look at, few enough that the
// copies never slow a rewrite down.
inline constexpr int kKeptSwaps = 5;

// The databank swap path of a databank name as the caller passed it.
std::string SwapPathOf(const std::string& name);
// The lock file of the databank at `path`.
std::string LockPathOf(const std::string& path);
// The lock file of a swap path.
std::string SwapLockPathOf(const std::string& swap);

class SwapLock {
 public:
  SwapLock() = default;
  ~SwapLock() { Release(); }
  SwapLock(const SwapLock&) = delete;
  SwapLock& operator=(const SwapLock&) = delete;

  // Waits until this process alone may rewrite the databank at `path`
  // through `swap`, and no file has the path `swap`. On failure (a wait
  // given up, a lock file that cannot be had) nothing is held.
  Result Take(const std::string& swap, const std::string& path);
  // While held: waits again until no file has the swap path (a program
  // without kernel locks took it after Take). On failure the lock is let go.
  Result WaitForFreeSwap();
  // Lets the lock go. Harmless when nothing is held.
  void Release();

 private:
  std::vector<std::string> locks_;  // lock files this object holds a turn on
  std::string swap_;
  std::string path_;
  int waitedMs_ = 0;     // the wait so far, counted in pauses
  int nextLineMs_ = 0;   // when the next conflict line may be written
  int pauseMs_ = 1;

  // One pause of the wait; false once it has lasted kSwapWaitLimitMs.
  bool Pause();
  Result GiveUp(const std::string& why);
};

// AllocateSwap with the lock kept for the caller's rewrite: computes the
// swap path of `name` (whose path is `path`), waits, logs the conflict and
// "allocated swap" lines, and returns the swap path. `taken` tells whether
// the rewrite may run, and if not, why.
std::string AllocateSwapHeld(const std::string& name, const std::string& path, SwapLock& lock,
                             Result& taken);

}  // namespace nuvik
