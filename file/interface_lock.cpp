#include "host/log.h"
#include "file/interface_lock.h"

#include "file/file_internal.h"
#include "host/text.h"

namespace nuvik::file_internal {

namespace {
// Each retry follows a whole removal by another process, so a handful is the
// most a busy queue needs; past this the file is changing under us for some
// other reason and waiting on longer would stall the caller for good.
constexpr int kMaxLockAttempts = 100;
}  // namespace

LockedInterfaceFile::LockedInterfaceFile(const std::string& path, OpenMode mode) {
  Host& host = CurrentHost();
  for (int attempt = 1; attempt <= kMaxLockAttempts; ++attempt) {
    if (!Open(path, mode)) return;
    if (!host.Lock(number_, true)) {
      ModuleLog(ModuleLogName::Interface, "Could not lock " + path + "; going on without the lock");
      return;
    }
    if (host.SameFile(number_, path)) return;
    Close();  // a removal replaced the file while we waited
  }
  ModuleLog(ModuleLogName::Interface, "Could not lock " + path + ": it was replaced " +
                  TrimmedNumberText(kMaxLockAttempts) +
                  " times in a row; going on without the lock");
  Open(path, mode);
}

LockedInterfaceFile::~LockedInterfaceFile() { Close(); }

bool LockedInterfaceFile::Open(const std::string& path, OpenMode mode) {
  Host& host = CurrentHost();
  number_ = host.FreeFileNumber();
  open_ = static_cast<bool>(host.Open(number_, path, mode));
  return open_;
}

bool LockedInterfaceFile::Close() {
  if (!open_) return false;
  open_ = false;
  return static_cast<bool>(CurrentHost().Close(number_));
}

}  // namespace nuvik::file_internal
