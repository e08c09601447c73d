#include "cli/cli.h"

namespace nuvik::cli {

const CommandGroup& FileCommands() {
  static const CommandGroup group{"file", "", {}};
  return group;
}

}  // namespace nuvik::cli
