// One bridge per queue: a bridge holds an exclusive lock on a lock file of
// its own beside its queue ("<queue>.lock"; the queue file itself is locked
// by its writers) for as long as it runs, taken before any step of its
// start-up. The kernel lets it go however the bridge ends.
//
// The queue is the one FileLoc names under "IRC interface" (by default
// IRC.interface.POF in the run directory); finding it reads FileLoc with
// the databank log off and writes nothing, so a bridge that is refused has
// touched no log and no registry.
#pragma once

#include <string>

namespace nuvik::link {

class BridgeLock {
 public:
  BridgeLock() = default;
  ~BridgeLock();
  BridgeLock(const BridgeLock&) = delete;
  BridgeLock& operator=(const BridgeLock&) = delete;

  // Takes the lock (done at once when held already); false when another
  // bridge holds it. A lock file that cannot be made at all does not stop
  // the bridge.
  bool Take();
  // "Another bridge is running on [" + queue + "]", for a refused Take().
  std::string RefusalLine() const;

 private:
  std::string queue_;
  int handle_ = 0;
};

}  // namespace nuvik::link
