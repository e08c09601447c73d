#include "support/fake_host.h"

namespace nuvik::testing {

namespace {
template <typename F, typename... A>
bool Fails(const F& hook, const A&... args) {
  return hook && hook(args...);
}
}  // namespace

FakeHost::FakeHost() : HostWrapper(PosixHost()) {}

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
  if (!environment) return target_.Environment(name);
  auto it = environment->find(name);
  return it == environment->end() ? "" : it->second;
}

std::string FakeHost::RunDirectory() {
  return runDirectory ? *runDirectory : target_.RunDirectory();
}

std::string FakeHost::ProgramFileName() {
  return programFileName ? *programFileName : target_.ProgramFileName();
}

std::string FakeHost::Exists(const std::string& pattern) {
  return Fails(failExists, pattern) ? "" : target_.Exists(pattern);
}

bool FakeHost::Delete(const std::string& pattern) {
  return !Fails(failDelete, pattern) && target_.Delete(pattern);
}

bool FakeHost::Rename(const std::string& from, const std::string& to) {
  return !Fails(failRename, from, to) && target_.Rename(from, to);
}

bool FakeHost::Replace(const std::string& from, const std::string& to) {
  return !Fails(failReplace, from, to) && target_.Replace(from, to);
}

bool FakeHost::Link(const std::string& from, const std::string& to) {
  return !Fails(failLink, from, to) && target_.Link(from, to);
}

std::optional<std::int64_t> FakeHost::Length(const std::string& path) {
  if (Fails(failLength, path)) return std::nullopt;
  return target_.Length(path);
}

bool FakeHost::Open(int number, const std::string& path, OpenMode mode, FileAccess access) {
  if (Fails(failOpen, path, mode) || !target_.Open(number, path, mode, access)) return false;
  openPaths_[number] = path;
  return true;
}

bool FakeHost::CreateNew(int number, const std::string& path, FileAccess access) {
  if (Fails(failCreateNew, path) || Fails(failOpen, path, OpenMode::Write) ||
      !target_.CreateNew(number, path, access))
    return false;
  openPaths_[number] = path;
  return true;
}

bool FakeHost::Close(int number) {
  openPaths_.erase(number);
  return target_.Close(number);
}

bool FakeHost::Write(int number, std::string_view bytes) {
  auto it = openPaths_.find(number);
  if (it != openPaths_.end() && Fails(failWrite, it->second)) return false;
  return target_.Write(number, bytes);
}

bool FakeHost::ReadLine(int number, std::string* line) {
  auto it = openPaths_.find(number);
  if (it != openPaths_.end() && Fails(failRead, it->second)) return false;
  return target_.ReadLine(number, line);
}

bool FakeHost::ReadBlock(int number, std::string* block, std::size_t max) {
  auto it = openPaths_.find(number);
  if (it != openPaths_.end() && Fails(failRead, it->second)) return false;
  return target_.ReadBlock(number, block, max);
}

bool FakeHost::StartProgram(const std::string& command, int style) {
  started.emplace_back(command, style);
  if (reallyStart) return target_.StartProgram(command, style);
  return startSucceeds;
}

void FakeHost::PumpEvents(int maxWaitMs) {
  ++pumpCalls;
  if (pump) pump(maxWaitMs);
}

}  // namespace nuvik::testing
