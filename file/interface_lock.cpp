#include "file/interface_lock.h"

#include <algorithm>
#include <map>

#include "file/file_internal.h"
#include "host/host.h"

namespace nuvik::file_internal {

namespace {

// Lock files are opened under numbers from 256 up, so that the numbers the
// operations take for the interface file itself (the lowest free ones, shown
// in "CFP_use.log") stay what they are without the lock.
constexpr int kFirstLockNumber = 256;

// Lock files this process holds, path to file number: a second flock on a new
// open of the same file would wait for ourselves.
std::map<std::string, int>& HeldLocks() {
  static std::map<std::string, int> held;
  return held;
}

int FreeLockNumber() {
  int number = kFirstLockNumber;
  for (const auto& [path, heldNumber] : HeldLocks()) number = std::max(number, heldNumber + 1);
  return number;
}

}  // namespace

InterfaceLock::InterfaceLock(const std::string& path)
    : lockPath_(HiddenFileBeside(path, ".lock")) {
  if (HeldLocks().count(lockPath_)) return;  // held by an outer caller, who releases it
  Host& host = CurrentHost();
  int number = FreeLockNumber();
  if (!host.Open(number, lockPath_, OpenMode::Append)) {
    LogInterfaceUse("Could not open lock file " + lockPath_ + "; going on without the lock");
    return;
  }
  if (!host.Lock(number, true)) {
    host.Close(number);
    LogInterfaceUse("Could not lock " + lockPath_ + "; going on without the lock");
    return;
  }
  number_ = number;
  HeldLocks()[lockPath_] = number;
}

InterfaceLock::~InterfaceLock() {
  if (number_ == 0) return;
  CurrentHost().Close(number_);
  HeldLocks().erase(lockPath_);
}

}  // namespace nuvik::file_internal
