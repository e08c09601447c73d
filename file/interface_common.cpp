#include "file/file.h"
#include "file/file_internal.h"

namespace nuvik {

bool& InterfaceFileAbsent() {
  static bool absent = false;
  return absent;
}

namespace file_internal {

bool IsSeparatorLine(const std::string& line) { return line.compare(0, 3, "---") == 0; }

}  // namespace file_internal

}  // namespace nuvik
