#include "cli/cli.h"
#include "io/io.h"

namespace nuvik::cli {

const CommandGroup& IoCommands() {
  static const CommandGroup group{
      "io",
      "the console link",
      {
          {"send", "SOURCE TO TEXT",
           "Sends TEXT from computer SOURCE to TO ('' for none) to the console.",
           R"(PC1 '' 'hello there')",
           [](const Arguments& a, Output&) {
             SendToConsole(a[0], a[1], a[2]);
             return 0;
           }},
          {"control", "APP SOURCE COMMAND PARAMETER",
           "Sends control command COMMAND (1 to 9) with PARAMETER to the console.",
           R"(Demo PC1 3 '')",
           [](const Arguments& a, Output&) {
             SendControlCommand(a[0], a[1], IntegerArgument(a[2], "COMMAND"), a[3]);
             return 0;
           }},
          {"read", "APP TYPE",
           "Takes APP's next input (TYPE 0 interface, 1 outbox); prints it and its source.",
           R"(Demo 0)",
           [](const Arguments& a, Output& out) {
             const std::string input = ReadInput(a[0], IntegerArgument(a[1], "TYPE"));
             out.Pair({input, SourceComputer()});
             return 0;
           }},
      }};
  return group;
}

}  // namespace nuvik::cli
