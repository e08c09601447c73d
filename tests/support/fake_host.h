// The host double: a real POSIX host underneath, with chosen calls made to
// fail, the clock and the environment fixed, and started programs recorded.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/host_wrapper.h"

namespace nuvik::testing {

class FakeHost : public HostWrapper {
 public:
  FakeHost();

  // --- faults: return true to make the call fail (nothing is done) ---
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
  // Writes to a file opened under this path fail (a full disk).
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
  std::optional<std::string> programFileName;

  // --- processes and events ---
  std::vector<std::pair<std::string, int>> started;  // command, style
  bool startSucceeds = true;
  bool reallyStart = false;  // also start it through the POSIX host
  std::function<void(int maxWaitMs)> pump;  // default: does nothing
  int pumpCalls = 0;

  LocalTime Now() override;
  std::string Environment(const std::string& name) override;
  std::string RunDirectory() override;
  std::string ProgramFileName() override;
  std::string Exists(const std::string& pattern) override;
  bool Delete(const std::string& pattern) override;
  bool Rename(const std::string& from, const std::string& to) override;
  bool Replace(const std::string& from, const std::string& to) override;
  bool Link(const std::string& from, const std::string& to) override;
  std::optional<std::int64_t> Length(const std::string& path) override;
  bool Open(int number, const std::string& path, OpenMode mode, FileAccess access) override;
  bool CreateNew(int number, const std::string& path, FileAccess access) override;
  bool Close(int number) override;
  bool Write(int number, std::string_view bytes) override;
  bool ReadLine(int number, std::string* line) override;
  bool ReadBlock(int number, std::string* block, std::size_t max) override;
  bool StartProgram(const std::string& command, int style) override;
  void PumpEvents(int maxWaitMs) override;

 private:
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
