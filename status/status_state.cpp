/*
 * Keeps the status databank's name in a function-local static shared process-wide.
 */
#include "status/status.h"

namespace nuvik {

std::string& StatusDatabank() {
  static std::string name;
  return name;
}

}  // namespace nuvik
