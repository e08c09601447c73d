#include "cli/cli.h"

namespace nuvik::cli {

const CommandGroup& StatusCommands() {
  static const CommandGroup group{"status", "", {}};
  return group;
}

}  // namespace nuvik::cli
