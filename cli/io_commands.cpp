#include "cli/cli.h"

namespace nuvik::cli {

const CommandGroup& IoCommands() {
  static const CommandGroup group{"io", "", {}};
  return group;
}

}  // namespace nuvik::cli
