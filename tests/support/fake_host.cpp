/*
 * Stands in for the real POSIX host by forwarding every call to it, unless a test has set a hook
 * or a fixed value that answers instead. Each call first asks the general `fail` hook, which gets
 * the call kind, the path and for two-path calls the source, and returns an error number; some
 * calls then ask a narrower hook that fails with a set error. Successful opens and creates record
 * which path each file number is on, so later calls that pass only the number can still be failed
 * by path. The clock, environment, run directory, program identity and program starts can also be
 * fixed or recorded.
 */
#include "support/fake_host.h"

#include <cerrno>

namespace nuvik::testing {

namespace {
// True only when the hook is set and it returns true, so an unset hook never makes a call fail.
template <typename F, typename... A>
bool Fails(const F& hook, const A&... args) {
  return hook && hook(args...);
}
}  // namespace

FakeHost::FakeHost() : HostWrapper(PosixHost()) {}

// Zero means go on to the real host; any other value is the error number the call fails with.
// Two-path calls pass the destination as `path` and the source as `from`.
int FakeHost::Fault(HostCall call, const std::string& path, const std::string& from) {
  return fail ? fail(call, path, from) : 0;
}

// A number with no recorded path, such as one never opened through this host, is reported to the
// hook with an empty path.
int FakeHost::FaultOn(HostCall call, int number) {
  auto it = openPaths_.find(number);
  return Fault(call, it == openPaths_.end() ? "" : it->second);
}

// With neither a fixed time nor a clock list, this returns the real time untouched. Otherwise the
// date comes from `fixedTime` or the real time, and the clock list overrides the time of day, one
// entry per call, with the last entry repeated once the list runs out. For example, clocks {10.5,
// 3725} give 00:00:10, then 01:02:05, and 01:02:05 again on every later call.
LocalTime FakeHost::Now() {
  if (!fixedTime && clocks.empty()) return target_.Now();
  LocalTime t = fixedTime ? *fixedTime : target_.Now();
  if (!clocks.empty()) {
    float clock = clocks[std::min(clockIndex_, clocks.size() - 1)];
    if (clockIndex_ < clocks.size()) ++clockIndex_;
    t.clock = clock;
    int whole = static_cast<int>(clock);
    t.hour = whole / 3600;
    t.minute = whole / 60 % 60;
    t.second = whole % 60;
  }
  return t;
}

std::string FakeHost::Environment(const std::string& name) {
  // Once a map is set, it is the whole environment: names missing from it read as empty, not as
  // the real value.
  if (!environment) return target_.Environment(name);
  auto it = environment->find(name);
  return it == environment->end() ? "" : it->second;
}

std::string FakeHost::RunDirectory() {
  return runDirectory ? *runDirectory : target_.RunDirectory();
}

Result FakeHost::PrepareRunDirectory() {
  // The fault is checked against the run directory in effect, which may be the fixed one. With a
  // fixed run directory, the real host is never asked to prepare anything and the call succeeds.
  if (int error = Fault(HostCall::PrepareRunDirectory, RunDirectory())) return Result::Failure(error);
  return runDirectory ? Result() : target_.PrepareRunDirectory();
}

std::string FakeHost::ProgramPath() { return programPath ? *programPath : target_.ProgramPath(); }

std::string FakeHost::ProgramFileName() {
  return programFileName ? *programFileName : target_.ProgramFileName();
}

std::uint32_t FakeHost::UserId() { return userId ? *userId : target_.UserId(); }

std::string FakeHost::FirstMatch(const std::string& pattern) {
  // A failing lookup looks like no match at all.
  return Fails(failExists, pattern) ? "" : target_.FirstMatch(pattern);
}

Result FakeHost::Delete(const std::string& pattern) {
  if (int error = Fault(HostCall::Delete, pattern)) return Result::Failure(error);
  // The general hook is asked first; `failDelete` only applies when it lets the call through.
  if (Fails(failDelete, pattern)) return Result::Failure(EACCES);
  return target_.Delete(pattern);
}

Result FakeHost::Remove(const std::string& path) {
  if (int error = Fault(HostCall::Remove, path)) return Result::Failure(error);
  return target_.Remove(path);
}

Result FakeHost::Rename(const std::string& from, const std::string& to) {
  if (int error = Fault(HostCall::Rename, to, from)) return Result::Failure(error);
  if (Fails(failRename, from, to)) return Result::Failure(EACCES);
  return target_.Rename(from, to);
}

Result FakeHost::Replace(const std::string& from, const std::string& to) {
  if (int error = Fault(HostCall::Replace, to, from)) return Result::Failure(error);
  if (Fails(failReplace, from, to)) return Result::Failure(EACCES);
  return target_.Replace(from, to);
}

Result FakeHost::Link(const std::string& from, const std::string& to) {
  if (int error = Fault(HostCall::Link, to, from)) return Result::Failure(error);
  // EXDEV is the error a link across file systems gives, so callers that fall back to copying take
  // that path.
  if (Fails(failLink, from, to)) return Result::Failure(EXDEV);
  return target_.Link(from, to);
}

Result FakeHost::MakeFolder(const std::string& path) {
  if (int error = Fault(HostCall::MakeFolder, path)) return Result::Failure(error);
  return target_.MakeFolder(path);
}

std::optional<std::int64_t> FakeHost::Length(const std::string& path) {
  // Any fault gives no length; the error number from the hook is dropped.
  if (Fault(HostCall::Length, path) || Fails(failLength, path)) return std::nullopt;
  return target_.Length(path);
}

std::optional<FileStatus> FakeHost::Status(const std::string& path) {
  if (Fault(HostCall::Status, path)) return std::nullopt;
  return target_.Status(path);
}

std::optional<FileStatus> FakeHost::LinkStatus(const std::string& path) {
  if (Fault(HostCall::LinkStatus, path)) return std::nullopt;
  return target_.LinkStatus(path);
}

Result FakeHost::Open(int number, const std::string& path, OpenMode mode, FileAccess access) {
  if (int error = Fault(HostCall::Open, path)) return Result::Failure(error);
  if (Fails(failOpen, path, mode)) return Result::Failure(EACCES);
  Result opened = target_.Open(number, path, mode, access);
  // The path is recorded only on success, so later faults by number follow what the number
  // actually has open.
  if (opened) openPaths_[number] = path;
  return opened;
}

Result FakeHost::CreateNew(int number, const std::string& path, FileAccess access) {
  if (int error = Fault(HostCall::CreateNew, path)) return Result::Failure(error);
  // `failOpen` is asked as for a write open, so a test that blocks writing a path also blocks
  // creating it.
  if (Fails(failCreateNew, path) || Fails(failOpen, path, OpenMode::Write))
    return Result::Failure(EACCES);
  Result created = target_.CreateNew(number, path, access);
  if (created) openPaths_[number] = path;
  return created;
}

Result FakeHost::Close(int number) {
  // The fault is decided before the number's path is forgotten, because `FaultOn` looks the path
  // up; the real close still runs either way.
  const int error = FaultOn(HostCall::Close, number);
  openPaths_.erase(number);
  Result closed = target_.Close(number);
  // A close that fails still lets the number go, as the kernel's does.
  return error ? Result::Failure(error) : closed;
}

int FakeHost::WriteFault(int number) {
  if (int error = FaultOn(HostCall::Write, number)) return error;
  auto it = openPaths_.find(number);
  // `failWrite` can only apply to a number with a recorded path, and it fails with ENOSPC, as a
  // full disk would.
  return it != openPaths_.end() && Fails(failWrite, it->second) ? ENOSPC : 0;
}

Result FakeHost::Write(int number, std::string_view bytes) {
  if (int error = WriteFault(number)) return Result::Failure(error);
  return target_.Write(number, bytes);
}

Result FakeHost::WritePieces(int number, std::span<const std::string_view> pieces) {
  if (int error = WriteFault(number)) return Result::Failure(error);
  return target_.WritePieces(number, pieces);
}

Result FakeHost::Flush(int number) {
  if (int error = FaultOn(HostCall::Flush, number)) return Result::Failure(error);
  return target_.Flush(number);
}

Result FakeHost::Sync(int number) {
  if (int error = FaultOn(HostCall::Sync, number)) return Result::Failure(error);
  return target_.Sync(number);
}

Result FakeHost::SyncFolderOf(const std::string& path) {
  if (int error = Fault(HostCall::Sync, path)) return Result::Failure(error);
  return target_.SyncFolderOf(path);
}

bool FakeHost::ReadAt(int number, std::int64_t offset, std::string* block, std::size_t max) {
  auto it = openPaths_.find(number);
  // A failed read returns false without touching the real file or `block`.
  if (FaultOn(HostCall::Read, number)) return false;
  if (it != openPaths_.end() && Fails(failRead, it->second)) return false;
  return target_.ReadAt(number, offset, block, max);
}

bool FakeHost::ReadLine(int number, std::string* line) {
  auto it = openPaths_.find(number);
  if (FaultOn(HostCall::Read, number)) return false;
  if (it != openPaths_.end() && Fails(failRead, it->second)) return false;
  return target_.ReadLine(number, line);
}

bool FakeHost::ReadBlock(int number, std::string* block, std::size_t max) {
  auto it = openPaths_.find(number);
  if (FaultOn(HostCall::Read, number)) return false;
  if (it != openPaths_.end() && Fails(failRead, it->second)) return false;
  return target_.ReadBlock(number, block, max);
}

Result FakeHost::Lock(int number, bool wait) {
  if (int error = FaultOn(HostCall::Lock, number)) return Result::Failure(error);
  return target_.Lock(number, wait);
}

Result FakeHost::LockWithin(int number, int maxWaitMs) {
  if (int error = FaultOn(HostCall::Lock, number)) return Result::Failure(error);
  return target_.LockWithin(number, maxWaitMs);
}

std::optional<FileStatus> FakeHost::OpenStatus(int number) {
  if (FaultOn(HostCall::OpenStatus, number)) return std::nullopt;
  return target_.OpenStatus(number);
}

Result FakeHost::Truncate(int number, std::int64_t length) {
  if (int error = FaultOn(HostCall::Truncate, number)) return Result::Failure(error);
  return target_.Truncate(number, length);
}

Result FakeHost::SetPermissions(int number, std::uint32_t mode) {
  if (int error = FaultOn(HostCall::SetPermissions, number)) return Result::Failure(error);
  return target_.SetPermissions(number, mode);
}

Result FakeHost::SetOwner(int number, std::uint32_t owner, std::uint32_t group) {
  if (int error = FaultOn(HostCall::SetOwner, number)) return Result::Failure(error);
  return target_.SetOwner(number, owner, group);
}

Result FakeHost::StartProgram(const std::string& command, int style) {
  // The command is recorded before any fault, so failed starts still appear in `started`. Unless
  // `reallyStart` is set, nothing runs and the result follows `startSucceeds`.
  started.emplace_back(command, style);
  if (int error = Fault(HostCall::StartProgram, command)) return Result::Failure(error);
  if (reallyStart) return target_.StartProgram(command, style);
  return startSucceeds ? Result() : Result::Failure(ENOENT);
}

void FakeHost::PumpEvents(int maxWaitMs) {
  // Every call is counted; no real events are pumped, and the optional hook may move the fixed
  // clock on.
  ++pumpCalls;
  if (pump) pump(maxWaitMs);
}

}  // namespace nuvik::testing
