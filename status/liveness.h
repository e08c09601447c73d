// Proof that a registered program runs, kept beside the status databank so
// that the databank itself stays as the family writes it.
//
// A long-running program that registers itself through this library holds
// an exclusive lock on a lock file of its own, "nuvik-running.<NAME>.lock"
// in the private temp folder, from RegisterApplication until
// UnregisterApplication or its end; the kernel lets the lock go however the
// program ends (kill -9 included). So a " running" value of "Yes":
//   - with such a file that nobody holds, is a program that died: not running;
//   - with no such file (a program that does not use this library, or a
//     registration made for another, as `nuvik status register` makes), is
//     taken at its word.
// A registration that is not the caller's own (SetRunningProof(false), as
// the nuvik tool does) removes a file left by a dead program instead, so
// that its "Yes" reads "Yes".
//
// Starting: two EnsureRunning calls for one application take turns through
// a start lock ("nuvik-start.<NAME>.lock"), so that the second sees what the
// first started instead of starting it again.
#pragma once

#include <string>

#include "host/result.h"

namespace nuvik {

// Whether registrations made by this process are its own (the default).
void SetRunningProof(bool own);

namespace status_internal {

// Called by RegisterApplication before its writes: holds the proof, or,
// for a registration on another's behalf, clears a dead program's file.
void ProveRunning(const std::string& name);
// Called by UnregisterApplication after its write: lets the proof go.
void StopProvingRunning(const std::string& name);
// True when a lock file for the application exists and nobody holds it.
bool ProvenNotRunning(const std::string& name);

// Held while one EnsureRunning checks and starts an application.
class StartLock {
 public:
  explicit StartLock(const std::string& name);
  ~StartLock();
  StartLock(const StartLock&) = delete;
  StartLock& operator=(const StartLock&) = delete;
  // Takes the lock without waiting; false while another process holds it.
  bool TryTake();

 private:
  std::string path_;
  int handle_ = 0;
};

}  // namespace status_internal
}  // namespace nuvik
