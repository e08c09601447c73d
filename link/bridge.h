// The bridge's names and the start-up and shut-down that the window and the
// headless mode share.
//
//   StartBridge()  starts the logs afresh (Database_IO.log and CFP_use.log
//                  kept as ".x" copies, STATUS.log deleted, IRC.log rotated),
//                  prepares the shared modules, registers "IRC" with its
//                  title and author credit, and finds the settings databank
//                  through FileLoc (assigning run directory + "\IRC.cfg"
//                  when FileLoc names none). Returns the settings databank.
//                  Every step is error-tolerant: a failing one is skipped.
//   StopBridge()   records "IRC" as no longer running.
//
// Nothing here writes to "IRC.log": its first and last lines are the
// socket's state lines, which the caller writes (Link::LogState).
#pragma once

#include <string>

namespace nuvik::link {

inline constexpr const char* kApplicationName = "IRC";
inline constexpr const char* kTitle = "NUVIK to IRC bridge v100";
inline constexpr const char* kAuthorCredit = "The NUVIK Project developers";

std::string StartBridge();
void StopBridge();

}  // namespace nuvik::link
