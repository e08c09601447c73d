// Helpers shared by the status registry's tests.
#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "data/data.h"
#include "host/state.h"
#include "host/text.h"
#include "status/status.h"
#include "support/temp_world.h"

namespace nuvik::testing {

// The lines of a file written with CR LF line ends.
inline std::vector<std::string> FileLines(const std::string& nativePath) {
  std::string text = TempWorld::Read(nativePath);
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(text.substr(start, end - start));
  if (start < text.size()) lines.push_back(text.substr(start) + "<no line end>");
  return lines;
}

// Deletes STATUS.log, so that from here on it shows only what follows;
// there may be none yet.
inline void StartStatusLogAfresh(TempWorld& world) {
  const Result deleted = world.host.Delete(world.RunText() + "\\STATUS.log");
  EXPECT_TRUE(deleted || deleted.ErrorNumber() == ENOENT) << deleted.Reason();
}

// Puts the host's clock on a whole second of 7 March 2024 (its stamp is
// "03-07-2024 HH:MM:SS").
inline void SetClock(FakeHost& host, double secondsSinceMidnight) {
  LocalTime t;
  t.year = 2024;
  t.month = 3;
  t.day = 7;
  int whole = static_cast<int>(secondsSinceMidnight);
  t.hour = whole / 3600;
  t.minute = whole / 60 % 60;
  t.second = whole % 60;
  t.clock = static_cast<float>(secondsSinceMidnight);
  host.fixedTime = t;
}

// A pump that lets the fixed clock run on by the time it was allowed to wait.
inline void LetPumpAdvanceClock(FakeHost& host) {
  host.pump = [&host](int maxWaitMs) {
    SetClock(host, static_cast<double>(host.fixedTime->clock) + maxWaitMs / 1000.0);
  };
}

// 13:05:09 on the fixed date.
inline constexpr double kClock = 47109.0;
inline const std::string kStamp = "03-07-2024 13:05:09| ";

}  // namespace nuvik::testing
