#include "file/interface_lock.h"

#include <cerrno>

#include "file/file_internal.h"
#include "host/log.h"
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
    if (failure_ = Open(path, mode); !failure_) return;
    const Result locked = host.LockWithin(number_, kInterfaceWaitLimitMs);
    if (locked.ErrorNumber() == EWOULDBLOCK) {
      IgnoreBestEffort(Close(), "a file only read, given up");
      gaveUp_ = true;
      failure_ = Result::Refusal("another process kept it locked for " +
                                 TrimmedNumberText(kInterfaceWaitLimitMs / 1000) + " s");
      ModuleLog(ModuleLogName::Interface, "!!! Interface wait given up [" + path + "]");
      return;
    }
    if (!locked) {
      ModuleLog(ModuleLogName::Interface, "Could not lock " + path + "; going on without the lock");
      return;
    }
    if (FileStatus locked; host.SameFile(number_, path, &locked)) {
      lockedStatus_ = locked;
      return;
    }
    // A removal replaced the file while we waited.
    IgnoreBestEffort(Close(), "the replaced file is opened again");
  }
  ModuleLog(ModuleLogName::Interface, "Could not lock " + path + ": it was replaced " +
                                          TrimmedNumberText(kMaxLockAttempts) +
                                          " times in a row; going on without the lock");
  failure_ = Open(path, mode);
}

LockedInterfaceFile::~LockedInterfaceFile() {
  IgnoreBestEffort(Close(), "callers that wrote close it themselves");
}

Result LockedInterfaceFile::Open(const std::string& path, OpenMode mode) {
  Host& host = CurrentHost();
  number_ = host.FreeFileNumber();
  Result opened = host.Open(number_, path, mode);
  open_ = static_cast<bool>(opened);
  // A read follows a link; the file it reads must be the one at the path.
  if (open_ && mode == OpenMode::Read) {
    const std::optional<FileStatus> named = host.LinkStatus(path);
    if (named && named->symlink) {
      IgnoreBestEffort(Close(), "the refusal is the result");
      opened = Result::Refusal("is a symbolic link");
    }
  }
  return opened;
}

Result LockedInterfaceFile::Close() {
  if (!open_) return Result();
  open_ = false;
  return CurrentHost().Close(number_);
}

}  // namespace nuvik::file_internal
