// The fixtures of the databank tests: a temporary world with a fixed clock
// (5 March 2024, 10:20:30), the databank access set up, and a databank
// "test.db" in the run directory, with helpers for its bytes and for
// Database_IO.log.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "data/data.h"
#include "host/host_wrapper.h"
#include "host/state.h"
#include "support/log_lines.h"
#include "support/temp_world.h"

namespace nuvik::testing {

class DatabankFixture : public ::testing::Test {
 protected:
  static constexpr const char* kClockStamp = "03-05-2024 10:20:30";

  // With `logOn` false the log stays off until a test turns it on.
  explicit DatabankFixture(bool logOn = true) {
    world.host.fixedTime = LocalTime{2024, 3, 5, 10, 20, 30, 37230.0f};
    InitDatabankAccess();  // before logging starts: no start lines in the logs below
    Shared().DatabankLogOn = logOn;
    db = world.RunText() + "\\test.db";
  }

  std::string DatabankFile() const { return world.InRun("test.db"); }
  void WriteDatabank(const std::string& bytes) { TempWorld::Write(DatabankFile(), bytes); }
  std::string DatabankBytes() const { return TempWorld::Read(DatabankFile()); }
  bool DatabankExists() const { return TempWorld::FileExists(DatabankFile()); }

  std::string LogBytes() const { return TempWorld::Read(world.InRun("Database_IO.log")); }
  // The log so far, which is then started afresh.
  std::string TakeLog() {
    std::string log = LogBytes();
    std::remove(world.InRun("Database_IO.log").c_str());
    return log;
  }
  // The log that `messages` make at the fixed clock.
  static std::string Log(const std::vector<std::string>& messages) {
    return LogLines(kClockStamp, messages);
  }

  // The start of a message about `db` and the file number it was opened on.
  std::string Line(int fileNumber, const std::string& rest) const {
    return "Database " + db + " serial " + std::to_string(fileNumber) + rest;
  }

  TempWorld world;
  std::string db;
};

// Sleeps pass no real time; each one is counted and may act (a holder that
// lets go, a swap that disappears) once the wait has lasted long enough.
class VirtualSleepHost : public HostWrapper {
 public:
  explicit VirtualSleepHost(Host& target) : HostWrapper(target) {}
  void Sleep(int ms) override {
    sleptMs += ms;
    if (onSleep) onSleep(sleptMs);
  }
  int sleptMs = 0;
  std::function<void(int sleptMs)> onSleep;
};

// The fixture of the databank name and rewrite tests: the log on, waits that
// pass no real time, and the swap of `db`.
class DatabankTest : public DatabankFixture {
 protected:
  std::string Allocated(const std::string& swapPath) const {
    return "Database [" + db + "] ==>> allocated swap [" + swapPath + "]";
  }
  std::string Conflict() const { return "!!! Swap conflict [" + swap + "]"; }

  VirtualSleepHost waits{world.host};
  ScopedHost scopedWaits{waits};
  std::string swap = world.TempText() + "\\DSP.run.test.db.TMP";  // the swap path of `db`
};

}  // namespace nuvik::testing
