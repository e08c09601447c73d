// The host double: a real POSIX host underneath, with chosen calls made to
// fail, the clock, the environment and the user fixed, and started programs
// recorded.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/host_wrapper.h"

namespace nuvik::testing {

// The calls of the host that a fault can name.
enum class HostCall {
  Delete, Remove, Rename, Replace, Link, MakeFolder, Status, LinkStatus, Length,
  Open, CreateNew, Close, Write, Flush, Read, Lock, OpenStatus, Truncate, SetPermissions,
  SetOwner, StartProgram, PrepareRunDirectory,
  Sync,  // Sync names the open file's path; SyncFolderOf the path it was given
};

class FakeHost : public HostWrapper {
 public:
  FakeHost();

  // --- faults ---
  // Any call: return an error number (errno) to make the call fail with it
  // (nothing is done), 0 to let it run. `path` is the path the call names;
  // for calls on an open file, the path it was opened under; for Rename,
  // Replace and Link, the target (the source is in `from`).
  std::function<int(HostCall call, const std::string& path, const std::string& from)> fail;
  // The older, narrower hooks: return true to make the call fail.
  std::function<bool(const std::string& path, OpenMode mode)> failOpen;
  std::function<bool(const std::string& path)> failCreateNew;
  std::function<bool(const std::string& from, const std::string& to)> failRename;
  std::function<bool(const std::string& from, const std::string& to)> failReplace;
  std::function<bool(const std::string& from, const std::string& to)> failLink;
  std::function<bool(const std::string& pattern)> failDelete;
  std::function<bool(const std::string& path)> failLength;
  std::function<bool(const std::string& pattern)> failExists;
  // Reads (ReadLine, ReadBlock) of a file opened under this path fail.
  std::function<bool(const std::string& path)> failRead;
  // Writes to a file opened under this path fail (a full disk: ENOSPC).
  std::function<bool(const std::string& path)> failWrite;

  // --- fixed values ---
  // When set, Now() gives this reading (and `clock` follows `clocks` below).
  std::optional<LocalTime> fixedTime;
  // When not empty, each Now() takes the next clock value (the last one
  // repeats); fixedTime gives the date and is updated to match.
  std::vector<float> clocks;
  // When set, the environment is this map (missing names read as "").
  std::optional<std::map<std::string, std::string>> environment;
  std::optional<std::string> runDirectory;
  std::optional<std::string> programPath;
  std::optional<std::string> programFileName;
  std::optional<std::uint32_t> userId;

  // --- processes and events ---
  std::vector<std::pair<std::string, int>> started;  // command, style
  bool startSucceeds = true;
  bool reallyStart = false;  // also start it through the POSIX host
  std::function<void(int maxWaitMs)> pump;  // default: does nothing
  int pumpCalls = 0;

  LocalTime Now() override;
  std::string Environment(const std::string& name) override;
  std::string RunDirectory() override;
  Result PrepareRunDirectory() override;
  std::string ProgramPath() override;
  std::string ProgramFileName() override;
  std::uint32_t UserId() override;
  std::string FirstMatch(const std::string& pattern) override;
  Result Delete(const std::string& pattern) override;
  Result Remove(const std::string& path) override;
  Result Rename(const std::string& from, const std::string& to) override;
  Result Replace(const std::string& from, const std::string& to) override;
  Result Link(const std::string& from, const std::string& to) override;
  Result MakeFolder(const std::string& path) override;
  std::optional<std::int64_t> Length(const std::string& path) override;
  std::optional<FileStatus> Status(const std::string& path) override;
  std::optional<FileStatus> LinkStatus(const std::string& path) override;
  Result Open(int number, const std::string& path, OpenMode mode, FileAccess access) override;
  Result CreateNew(int number, const std::string& path, FileAccess access) override;
  Result Close(int number) override;
  Result Write(int number, std::string_view bytes) override;
  Result WritePieces(int number, std::span<const std::string_view> pieces) override;
  Result Flush(int number) override;
  Result Sync(int number) override;
  Result SyncFolderOf(const std::string& path) override;
  bool ReadAt(int number, std::int64_t offset, std::string* block, std::size_t max) override;
  bool ReadLine(int number, std::string* line) override;
  bool ReadBlock(int number, std::string* block, std::size_t max) override;
  Result Lock(int number, bool wait) override;
  Result LockWithin(int number, int maxWaitMs) override;
  std::optional<FileStatus> OpenStatus(int number) override;
  Result Truncate(int number, std::int64_t length) override;
  Result SetPermissions(int number, std::uint32_t mode) override;
  Result SetOwner(int number, std::uint32_t owner, std::uint32_t group) override;
  Result StartProgram(const std::string& command, int style) override;
  void PumpEvents(int maxWaitMs) override;

 private:
  // The error number the `fail` hook gives, 0 when the call may run.
  int Fault(HostCall call, const std::string& path, const std::string& from = "");
  // The same for a call on an open file.
  int FaultOn(HostCall call, int number);
  // The error number a write to the open file fails with, 0 when it may run.
  int WriteFault(int number);

  std::map<int, std::string> openPaths_;
  std::size_t clockIndex_ = 0;
};

// Installs a host for the life of the object and restores the POSIX host.
class ScopedHost {
 public:
  explicit ScopedHost(Host& host) { SetHost(&host); }
  ~ScopedHost() { SetHost(nullptr); }
  ScopedHost(const ScopedHost&) = delete;
  ScopedHost& operator=(const ScopedHost&) = delete;
};

}  // namespace nuvik::testing
