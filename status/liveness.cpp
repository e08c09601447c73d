#include "status/liveness.h"

#include <cerrno>
#include <map>

#include "data/data.h"
#include "host/host.h"
#include "host/log.h"
#include "host/state.h"
#include "host/text.h"

namespace nuvik {

namespace {

bool& OwnRegistrations() {
  static bool own = true;
  return own;
}

// The lock handles this process holds, by application (upper case).
std::map<std::string, int>& HeldProofs() {
  static std::map<std::string, int> held;
  return held;
}

// Application names compare trimmed and without regard to case; a name may
// hold anything, so only plain characters go into a file name as they are.
std::string FileNamePart(const std::string& name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string part;
  for (const char c : UpperCase(Trim(name))) {
    const auto byte = static_cast<unsigned char>(c);
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_') {
      part += c;
    } else {
      part += '%';
      part += kHex[byte >> 4];
      part += kHex[byte & 15];
    }
  }
  return part;
}

std::string LockPath(const std::string& kind, const std::string& name) {
  if (Shared().DatabankTempDir.empty()) InitDatabankAccess();
  return Shared().DatabankTempDir + "\\nuvik-" + kind + "." + FileNamePart(name) + ".lock";
}

}  // namespace

void SetRunningProof(bool own) { OwnRegistrations() = own; }

namespace status_internal {

void ProveRunning(const std::string& name) {
  Host& host = CurrentHost();
  const std::string key = UpperCase(Trim(name));
  if (!OwnRegistrations()) {
    int handle = 0;
    if (host.TakeLockFile(LockPath("running", name), false, &handle))
      host.ReleaseLockFile(handle, true);  // a dead program's
    return;
  }
  if (HeldProofs().count(key) != 0) return;
  int handle = 0;
  // Without the proof the registration still stands: "Yes" with no file
  // reads "Yes", as for a program that does not use this library.
  if (host.TakeLockFile(LockPath("running", name), true, &handle)) HeldProofs()[key] = handle;
}

void StopProvingRunning(const std::string& name) {
  const auto held = HeldProofs().find(UpperCase(Trim(name)));
  if (held == HeldProofs().end()) return;
  CurrentHost().ReleaseLockFile(held->second, true);
  HeldProofs().erase(held);
}

bool ProvenNotRunning(const std::string& name) {
  if (HeldProofs().count(UpperCase(Trim(name))) != 0) return false;
  Host& host = CurrentHost();
  int handle = 0;
  if (!host.TakeLockFile(LockPath("running", name), false, &handle)) return false;
  host.ReleaseLockFile(handle, false);
  return true;
}

StartLock::StartLock(const std::string& name) : path_(LockPath("start", name)) {}

StartLock::~StartLock() {
  if (handle_ != 0) CurrentHost().ReleaseLockFile(handle_, false);
}

bool StartLock::TryTake() {
  if (handle_ != 0) return true;
  // A start lock that cannot be had for another reason (a folder that
  // refuses it) must not stop every start: go on without it.
  const Result taken = CurrentHost().TakeLockFile(path_, true, &handle_);
  if (!taken) handle_ = 0;
  return taken || taken.ErrorNumber() != EWOULDBLOCK;
}

}  // namespace status_internal
}  // namespace nuvik
