#include "status/pause.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "host/host.h"
#include "host/text.h"

namespace nuvik {

namespace {

constexpr double kSecondsPerDay = 86400.0;
// Longest possible pause (a mark taken half a second before it rounds up).
constexpr int kLongestPauseMs = 1500;

// How long the pump may block: until the clock is a second away from the
// mark, or until midnight, which ends any pause.
int PumpWaitMs(std::int64_t mark, double clock) {
  double end = std::min(static_cast<double>(mark) + 1.0, kSecondsPerDay);
  double ms = std::round((end - clock) * 1000.0);
  // At least 1 ms, so a clock that reads a hair short of the end never
  // turns the wait into a spin.
  return static_cast<int>(std::clamp(ms, 1.0, static_cast<double>(kLongestPauseMs)));
}

}  // namespace

void PauseAboutOneSecond() {
  Host& host = CurrentHost();
  double clock = host.Now().clock;
  std::int64_t mark = Round(clock);
  for (;;) {
    host.PumpEvents(PumpWaitMs(mark, clock));
    clock = host.Now().clock;
    if (std::fabs(clock - static_cast<double>(mark)) >= 1.0) return;
  }
}

}  // namespace nuvik
