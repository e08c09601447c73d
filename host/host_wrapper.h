// A host that passes every call on to another one, so that a test double
// overrides only the calls it changes.
#pragma once

#include "host/host.h"

namespace nuvik {

class HostWrapper : public Host {
 public:
  explicit HostWrapper(Host& target) : target_(target) {}

  LocalTime Now() override { return target_.Now(); }
  std::string Environment(const std::string& name) override { return target_.Environment(name); }
  std::string RunDirectory() override { return target_.RunDirectory(); }
  std::string ProgramFileName() override { return target_.ProgramFileName(); }
  int ProcessId() override { return target_.ProcessId(); }
  std::string Exists(const std::string& pattern) override { return target_.Exists(pattern); }
  bool Delete(const std::string& pattern) override { return target_.Delete(pattern); }
  bool Rename(const std::string& from, const std::string& to) override {
    return target_.Rename(from, to);
  }
  bool Replace(const std::string& from, const std::string& to) override {
    return target_.Replace(from, to);
  }
  bool Link(const std::string& from, const std::string& to) override {
    return target_.Link(from, to);
  }
  std::optional<std::int64_t> Length(const std::string& path) override {
    return target_.Length(path);
  }
  std::optional<FileStatus> Status(const std::string& path) override {
    return target_.Status(path);
  }
  std::string FileDateTime(const std::string& path) override { return target_.FileDateTime(path); }
  int FreeFileNumber() override { return target_.FreeFileNumber(); }
  bool Open(int number, const std::string& path, OpenMode mode, FileAccess access) override {
    return target_.Open(number, path, mode, access);
  }
  bool CreateNew(int number, const std::string& path, FileAccess access) override {
    return target_.CreateNew(number, path, access);
  }
  bool Close(int number) override { return target_.Close(number); }
  bool Write(int number, std::string_view bytes) override { return target_.Write(number, bytes); }
  bool ReadLine(int number, std::string* line) override { return target_.ReadLine(number, line); }
  bool AtEnd(int number) override { return target_.AtEnd(number); }
  bool ReadBlock(int number, std::string* block, std::size_t max) override {
    return target_.ReadBlock(number, block, max);
  }
  bool SameFile(int number, const std::string& path) override {
    return target_.SameFile(number, path);
  }
  bool Lock(int number, bool wait) override { return target_.Lock(number, wait); }
  bool StartProgram(const std::string& command, int style) override {
    return target_.StartProgram(command, style);
  }
  void PumpEvents(int maxWaitMs) override { target_.PumpEvents(maxWaitMs); }
  void Sleep(int ms) override { target_.Sleep(ms); }
  void Randomize(double seed) override { target_.Randomize(seed); }
  double Random() override { return target_.Random(); }

 protected:
  Host& target_;
};

// The POSIX host of the process, whatever host is current.
Host& PosixHost();

}  // namespace nuvik
