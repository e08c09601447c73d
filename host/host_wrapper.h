// A host that passes every call on to another one, so that a test double
// overrides only the calls it changes.
#pragma once

#include "host/host.h"

namespace nuvik {

// Each override below hands its arguments unchanged to target_ and returns what target_ returns,
// so a subclass overrides only the calls it needs to change and every other call reaches the
// target as it would without the wrapper.
class HostWrapper : public Host {
 public:
  // Only a reference is kept, so the target must outlive the wrapper. Being explicit, a bare Host&
  // never turns into a HostWrapper by accident.
  explicit HostWrapper(Host& target) : target_(target) {}

  LocalTime Now() override { return target_.Now(); }
  std::string Environment(const std::string& name) override { return target_.Environment(name); }
  std::string RunDirectory() override { return target_.RunDirectory(); }
  Result PrepareRunDirectory() override { return target_.PrepareRunDirectory(); }
  std::string ProgramPath() override { return target_.ProgramPath(); }
  std::string ProgramFileName() override { return target_.ProgramFileName(); }
  int ProcessId() override { return target_.ProcessId(); }
  std::uint32_t UserId() override { return target_.UserId(); }
  std::uint32_t GroupId() override { return target_.GroupId(); }
  std::string HomeFolder() override { return target_.HomeFolder(); }
  std::string UserName(std::uint32_t id) override { return target_.UserName(id); }
  std::string GroupName(std::uint32_t id) override { return target_.GroupName(id); }
  std::string FirstMatch(const std::string& pattern) override { return target_.FirstMatch(pattern); }
  Result Delete(const std::string& pattern) override { return target_.Delete(pattern); }
  Result Remove(const std::string& path) override { return target_.Remove(path); }
  Result Rename(const std::string& from, const std::string& to) override {
    return target_.Rename(from, to);
  }
  Result Replace(const std::string& from, const std::string& to) override {
    return target_.Replace(from, to);
  }
  Result Link(const std::string& from, const std::string& to) override {
    return target_.Link(from, to);
  }
  Result MakeFolder(const std::string& path) override { return target_.MakeFolder(path); }
  std::optional<std::int64_t> Length(const std::string& path) override {
    return target_.Length(path);
  }
  std::optional<FileStatus> Status(const std::string& path) override {
    return target_.Status(path);
  }
  std::optional<FileStatus> LinkStatus(const std::string& path) override {
    return target_.LinkStatus(path);
  }
  std::vector<FolderStatus> FoldersAbove(const std::string& path) override {
    return target_.FoldersAbove(path);
  }
  std::string FileDateTime(const std::string& path) override { return target_.FileDateTime(path); }
  int FreeFileNumber() override { return target_.FreeFileNumber(); }
  Result Open(int number, const std::string& path, OpenMode mode, FileAccess access) override {
    return target_.Open(number, path, mode, access);
  }
  Result CreateNew(int number, const std::string& path, FileAccess access) override {
    return target_.CreateNew(number, path, access);
  }
  Result Close(int number) override { return target_.Close(number); }
  Result Write(int number, std::string_view bytes) override { return target_.Write(number, bytes); }
  Result WritePieces(int number, std::span<const std::string_view> pieces) override {
    return target_.WritePieces(number, pieces);
  }
  Result Flush(int number) override { return target_.Flush(number); }
  Result Sync(int number) override { return target_.Sync(number); }
  Result SyncFolderOf(const std::string& path) override { return target_.SyncFolderOf(path); }
  bool ReadAt(int number, std::int64_t offset, std::string* block, std::size_t max) override {
    return target_.ReadAt(number, offset, block, max);
  }
  bool ReadLine(int number, std::string* line) override { return target_.ReadLine(number, line); }
  bool AtEnd(int number) override { return target_.AtEnd(number); }
  bool ReadBlock(int number, std::string* block, std::size_t max) override {
    return target_.ReadBlock(number, block, max);
  }
  // ReadRest is not passed on: built from this wrapper's ReadBlock and
  // AtEnd, it fails wherever a double makes them fail.
  bool SameFile(int number, const std::string& path, FileStatus* status = nullptr) override {
    return target_.SameFile(number, path, status);
  }
  Result Lock(int number, bool wait) override { return target_.Lock(number, wait); }
  Result LockWithin(int number, int maxWaitMs) override {
    return target_.LockWithin(number, maxWaitMs);
  }
  std::optional<FileStatus> OpenStatus(int number) override { return target_.OpenStatus(number); }
  Result Truncate(int number, std::int64_t length) override {
    return target_.Truncate(number, length);
  }
  Result SetPermissions(int number, std::uint32_t mode) override {
    return target_.SetPermissions(number, mode);
  }
  Result SetOwner(int number, std::uint32_t owner, std::uint32_t group) override {
    return target_.SetOwner(number, owner, group);
  }
  // The handle is written by the target, so what a caller finds in it after a failed take depends
  // on the target alone.
  Result TakeLockFile(const std::string& path, bool create, int* handle) override {
    return target_.TakeLockFile(path, create, handle);
  }
  void ReleaseLockFile(int handle, bool remove) override { target_.ReleaseLockFile(handle, remove); }
  Result StartProgram(const std::string& command, int style) override {
    return target_.StartProgram(command, style);
  }
  void PumpEvents(int maxWaitMs) override { target_.PumpEvents(maxWaitMs); }
  void Sleep(int ms) override { target_.Sleep(ms); }
  void Randomize(double seed) override { target_.Randomize(seed); }
  double Random() override { return target_.Random(); }

 protected:
  // The reference is protected so that an override can do its own work and still reach the real
  // host for the rest of the call. Being a reference, it also makes the class impossible to
  // copy-assign.
  Host& target_;
};

// The POSIX host of the process, whatever host is current.
Host& PosixHost();

}  // namespace nuvik
