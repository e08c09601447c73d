#include "file/file_internal.h"
#include "host/log.h"
#include "host/state.h"

namespace nuvik::file_internal {

void LogInterfaceUse(const std::string& message) {
  if (Shared().InterfaceLogOn) WriteLog("CFP_use.log", message);
}

bool IsSeparatorLine(const std::string& line) { return line.compare(0, 3, "---") == 0; }

}  // namespace nuvik::file_internal
