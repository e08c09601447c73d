#include "cli/cli.h"

namespace nuvik::cli {

const CommandGroup& DataCommands() {
  static const CommandGroup group{"data", "", {}};
  return group;
}

}  // namespace nuvik::cli
