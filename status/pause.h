// The pause between two tests of EnsureRunning.
//
// The mark is the clock (seconds since midnight) rounded a half to even; the
// pause ends at the first clock reading one second or more away from it, so
// it lasts from half a second to one and a half. A pause begun in the last
// half second of a day has the length of a day as its mark, which the clock
// never reaches: it ends when the clock falls back to 0 at midnight.
//
// The event pump runs all the while, but each pump call blocks until an
// event comes or the pause is due to end, so the pause costs almost no CPU.
#pragma once

namespace nuvik {

void PauseAboutOneSecond();

}  // namespace nuvik
