// The IO module's log, "Console_use.log", written while ConsoleLogOn is on.
#pragma once

#include <string>

#include "host/log.h"
#include "host/state.h"

namespace nuvik::io_internal {

inline void LogConsoleUse(const std::string& message) {
  if (Shared().ConsoleLogOn) WriteLog("Console_use.log", message);
}

}  // namespace nuvik::io_internal
