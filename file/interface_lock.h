// The advisory lock that WriteEntry, ReadTopEntry and DeleteTopEntry take on
// an interface file, so that writers and a reader in different processes
// never see each other's half-done work.
//
// The lock is an exclusive flock on the interface file itself, taken on the
// file number the operation works with. It never changes the file's content
// or name, so programs that know nothing of it read and write as before.
// A removal puts a new file in the place of the one it locked; whoever waited
// on the old file then holds a lock that guards nothing, so the lock counts
// only once the locked file is still the one at the path, and otherwise the
// file is opened and locked again.
//
// Taking the lock waits while another process holds it (the kernel releases
// it when its holder closes the file or dies, and wakes the waiters), and no
// longer than kInterfaceWaitLimitMs: anyone who can read the file can hold a
// lock on it, so an endless wait would let them stop every writer. A wait
// given up logs "!!! Interface wait given up [" + path + "]" in "CFP_use.log",
// closes the file and leaves the operation undone (Failure() says why).
// When the host has no lock to give, or the file is replaced again and again
// while we wait, the operation goes on unlocked and says so in "CFP_use.log".
//
// A file opened to read is used only when no symbolic link stands at the path
// (writes never follow one: the host refuses them). Within one process the
// file is opened and locked once per operation (a second flock on a second
// open of the same file would wait for ourselves).
#pragma once

#include <optional>
#include <string>

#include "host/host.h"

namespace nuvik::file_internal {

// The longest wait for an interface file's lock, as for a databank's.
inline constexpr int kInterfaceWaitLimitMs = 30000;

class LockedInterfaceFile {
 public:
  // Opens the completed `path` under the lowest free file number and locks
  // it. IsOpen() tells whether the file may be used.
  LockedInterfaceFile(const std::string& path, OpenMode mode);
  ~LockedInterfaceFile();
  LockedInterfaceFile(const LockedInterfaceFile&) = delete;
  LockedInterfaceFile& operator=(const LockedInterfaceFile&) = delete;

  bool IsOpen() const { return open_; }
  // The file number, also when the open failed (the logs show it).
  int Number() const { return number_; }
  // Why the file is not open: the open's failure, a link at the path, or
  // the wait given up (then its line is logged already).
  const Result& Failure() const { return failure_; }
  bool GaveUp() const { return gaveUp_; }
  // The file's status as the check after locking found it (its size is
  // current while the lock is held); nullopt when it went on unlocked.
  const std::optional<FileStatus>& LockedStatus() const { return lockedStatus_; }
  // Writes out what was written, closes and so releases the lock; the
  // close's result (done when nothing was open).
  Result Close();

 private:
  Result Open(const std::string& path, OpenMode mode);

  int number_ = 0;
  bool open_ = false;
  bool gaveUp_ = false;
  Result failure_;
  std::optional<FileStatus> lockedStatus_;
};

}  // namespace nuvik::file_internal
