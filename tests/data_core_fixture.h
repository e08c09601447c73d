// The fixture of the databank name and rewrite tests: a temporary world
// with a fixed clock, the databank log on, and waits that pass no real time.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "data/data.h"
#include "host/host_wrapper.h"
#include "host/state.h"
#include "support/temp_world.h"

namespace nuvik::testing {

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

class DatabankTest : public ::testing::Test {
 protected:
  static constexpr const char* kStamp = "03-05-2024 10:20:30| ";

  DatabankTest() {
    world.host.fixedTime = LocalTime{2024, 3, 5, 10, 20, 30, 37230.0f};
    InitDatabankAccess();  // before logging starts: no start lines in the logs below
    Shared().DatabankLogOn = true;
    db = world.RunText() + "\\test.db";
    swap = world.TempText() + "\\DSP.run.test.db.TMP";
  }

  void WriteDatabank(const std::string& bytes) { TempWorld::Write(world.InRun("test.db"), bytes); }
  std::string DatabankBytes() const { return TempWorld::Read(world.InRun("test.db")); }
  bool DatabankExists() const { return TempWorld::FileExists(world.InRun("test.db")); }

  // The log so far, which is then started afresh.
  std::string TakeLog() {
    const std::string path = world.InRun("Database_IO.log");
    std::string log = TempWorld::Read(path);
    std::remove(path.c_str());
    return log;
  }

  static std::string Log(const std::vector<std::string>& messages) {
    std::string log;
    for (const std::string& message : messages) log += kStamp + message + "\r\n";
    return log;
  }

  std::string Line(int fileNumber, const std::string& rest) const {
    return "Database " + db + " serial " + std::to_string(fileNumber) + rest;
  }
  std::string Allocated(const std::string& swapPath) const {
    return "Database [" + db + "] ==>> allocated swap [" + swapPath + "]";
  }
  std::string Conflict() const { return "!!! Swap conflict [" + swap + "]"; }

  TempWorld world;
  VirtualSleepHost waits{world.host};
  ScopedHost scopedWaits{waits};
  std::string db;
  std::string swap;  // the swap path of the existing databank `db`
};

}  // namespace nuvik::testing
