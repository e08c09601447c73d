// The advisory lock that WriteEntry, ReadTopEntry and DeleteTopEntry take on
// an interface file, so that writers and a reader in different processes
// never see each other's half-done work.
//
// The lock is an exclusive flock on the hidden file "." + name + ".lock"
// beside the interface file. It never changes the interface file's content
// or name, so programs that know nothing of it read and write as before, and
// the exists test (which skips dot-files) never mistakes it for an entry
// file. The lock file stays in place: deleting it would let two processes
// lock two different files of one name.
//
// Taking the lock waits while another process holds it; the kernel releases
// it when its holder dies. When the lock file cannot be opened or locked the
// operation goes on unlocked (and says so in "CFP_use.log"). Taking it again
// in the same process while it is held is harmless (one flock per process).
#pragma once

#include <string>

namespace nuvik::file_internal {

class InterfaceLock {
 public:
  // `path` is the completed path of the interface file.
  explicit InterfaceLock(const std::string& path);
  ~InterfaceLock();
  InterfaceLock(const InterfaceLock&) = delete;
  InterfaceLock& operator=(const InterfaceLock&) = delete;

 private:
  std::string lockPath_;
  int number_ = 0;  // file number of the held lock file; 0 when not held here
};

}  // namespace nuvik::file_internal
