/*
 * Keeps one process-wide flag, read and set through the returned reference.
 */
#include "file/file.h"

namespace nuvik {

bool& InterfaceFileAbsent() {
  static bool absent = false;
  return absent;
}

}  // namespace nuvik
