/*
 * Takes the one-bridge-per-queue lock: the queue path is found the way the bridge's delivery would
 * find it, and an exclusive lock on a file beside it is held until the BridgeLock is destroyed.
 */
#include "link/bridge_lock.h"

#include <cerrno>

#include "data/data.h"
#include "host/host.h"
#include "host/log.h"
#include "host/state.h"
#include "host/text.h"
#include "link/bridge.h"
#include "link/log_switch.h"

namespace nuvik::link {

namespace {

// The bridge's queue as QueueBridge finds it, without registering it.
std::string BridgeQueue() {
  // Keeps the databank log off for this scope, so a refused bridge leaves no log line.
  LogSwitchOff quiet(Shared().DatabankLogOn);
  std::string registered = Query(kFileLoc, std::string(kApplicationName) + " interface");
  if (registered.empty())
    registered = CurrentHost().RunDirectory() + "\\" + kApplicationName + ".interface.POF";
  return ResolveInterfacePath(registered);
}

}  // namespace

BridgeLock::~BridgeLock() {
  // A handle of 0 means no lock is held, so there is nothing to release.
  if (handle_ != 0) CurrentHost().ReleaseLockFile(handle_, false);
}

bool BridgeLock::Take() {
  if (handle_ != 0) return true;
  queue_ = BridgeQueue();
  int handle = 0;
  const Result taken = CurrentHost().TakeLockFile(queue_ + ".lock", true, &handle);
  if (taken) handle_ = handle;
  // Only EWOULDBLOCK means another bridge holds the lock. Any other failure returns true, and the
  // bridge runs without a lock.
  return taken || taken.ErrorNumber() != EWOULDBLOCK;
}

std::string BridgeLock::RefusalLine() const { return "Another bridge is running on [" + queue_ + "]"; }

}  // namespace nuvik::link
