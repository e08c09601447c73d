// The base of the interface file and console tests: a temporary world with
// a fixed clock (5 March 2024, 13:04:05.25) and the interface access set up
// before any log switch is on, with the texts that clock stamps: entry
// separators and log lines.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "host/log.h"
#include "host/state.h"
#include "support/log_lines.h"
#include "support/temp_world.h"

namespace nuvik::testing {

class InterfaceFixture : public ::testing::Test {
 protected:
  static constexpr const char* kClockStamp = "03-05-2024 13:04:05.25";
  static constexpr const char* kSeparator = "--- Entry by CFP Default on 03-05-2024 13:04:05.25";

  InterfaceFixture() {
    world.host.fixedTime = LocalTime{2024, 3, 5, 13, 4, 5, 47045.25f};
    InitInterfaceAccess();  // before the switches: no start lines in the logs
  }

  // An entry as WriteEntry writes it at the fixed clock.
  static std::string Entry(const std::string& text) {
    return std::string(kSeparator) + "\r\n" + text + "\r\n";
  }
  // A log line written at the fixed clock.
  static std::string LogLine(const std::string& message) {
    return testing::LogLine(kClockStamp, message);
  }

  TempWorld world;
};

// One interface file, APP.interface.POF in the run directory, with the File
// module's log on.
class InterfaceFileFixture : public InterfaceFixture {
 protected:
  InterfaceFileFixture()
      : path(world.RunText() + "\\APP.interface.POF"), native(world.InRun("APP.interface.POF")) {
    Shared().InterfaceLogOn = true;
  }

  std::string File() const { return TempWorld::Read(native); }
  std::string Log() const { return TempWorld::Read(world.InRun("CFP_use.log")); }

  const std::string path;    // as the operations take it
  const std::string native;  // where the file is
};

}  // namespace nuvik::testing
