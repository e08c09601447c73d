// The swap lock of a databank: who may rewrite it, and when.
//
// Every rewrite of one databank takes turns through two things:
//
//   - the lock file beside the databank ("." + file name + ".DSP.LCK", in
//     the databank's own folder), on which the rewriting process holds a
//     kernel lock (flock). It serialises every rewrite of that file whatever
//     name or swap path the caller used, and a process that dies lets go of
//     it at once;
//   - the databank swap file (DatabankTempDir + "\DSP." + folder + "." +
//     file + ".TMP"), the lock that the family's programs see. It exists only
//     while a rewrite runs and holds the databank's old lines.
//
// Calling sequence: AllocateSwapHeld (waits, logs the AllocateSwap lines and
// takes the lock), then the rewrite, then Release (or the destructor).
//
// A swap file found while the kernel lock is held was left behind: by a
// process that died mid-rewrite, or by a program that does not take the
// kernel lock. One that holds exactly what the databank holds is removed at
// once; any other is waited on, and once it has stood there for
// kStaleSwapMs it is taken over without losing a line: put back as the
// databank when the databank is missing, else kept aside under a new name
// (swap path + "." + a number). Each step is logged. No wait is endless: after
// kSwapWaitLimitMs the wait is given up and the rewrite does not run.
#pragma once

#include <string>

namespace nuvik {

// A swap file left alone this long by its writer counts as stale.
inline constexpr int kStaleSwapMs = 3000;
// The longest wait for a databank, after which a rewrite is given up.
inline constexpr int kSwapWaitLimitMs = 30000;

// The databank swap path of a databank name as the caller passed it.
std::string SwapPathOf(const std::string& name);
// The lock file of the databank at `path`.
std::string LockPathOf(const std::string& path);

class SwapLock {
 public:
  SwapLock() = default;
  ~SwapLock() { Release(); }
  SwapLock(const SwapLock&) = delete;
  SwapLock& operator=(const SwapLock&) = delete;

  // Waits until this process alone may rewrite the databank at `path` and no
  // file has the path `swap`. False when the wait was given up; then nothing
  // is held.
  bool Take(const std::string& swap, const std::string& path);
  // Lets the lock go. Harmless when nothing is held.
  void Release();

  bool Held() const { return held_; }
  // The file number of the lock file while held, else 0.
  int FileNumber() const { return number_; }

 private:
  bool held_ = false;
  int number_ = 0;
};

// AllocateSwap with the lock kept for the caller's rewrite: computes the
// swap path of `name` (whose path is `path`), waits, logs the conflict and
// "allocated swap" lines, and returns the swap path. `lock.Held()` tells
// whether the rewrite may run.
std::string AllocateSwapHeld(const std::string& name, const std::string& path, SwapLock& lock);

}  // namespace nuvik
