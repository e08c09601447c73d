#include "file/file_internal.h"
#include "host/log.h"
#include "host/state.h"

namespace nuvik::file_internal {

void LogInterfaceUse(const std::string& message) {
  if (Shared().InterfaceLogOn) WriteLog("CFP_use.log", message);
}

bool IsSeparatorLine(const std::string& line) { return line.compare(0, 3, "---") == 0; }

std::string HiddenFileBeside(const std::string& path, const std::string& suffix) {
  std::size_t cut = path.find_last_of("\\:");
  std::size_t nameStart = cut == std::string::npos ? 0 : cut + 1;
  return path.substr(0, nameStart) + "." + path.substr(nameStart) + suffix;
}

}  // namespace nuvik::file_internal
