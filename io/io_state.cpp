/*
 * A function-local static keeps the last input's source computer for every caller.
 */
#include "io/io.h"

namespace nuvik {

std::string& SourceComputer() {
  static std::string computer;
  return computer;
}

}  // namespace nuvik
