/*
 * Defines the "io" group for the console link: sending a message, sending a numbered control
 * command, and taking an application's next input off its queue. Integer arguments are parsed by
 * IntegerArgument while the call's arguments are evaluated, so a bad COMMAND or TYPE is a usage
 * error before anything is sent or read.
 */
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
             return ExitStatus(SendToConsole(a[0], a[1], a[2]), "io send: message not sent");
           }},
          {"control", "APP SOURCE COMMAND PARAMETER",
           "Sends control command COMMAND (1 to 9) with PARAMETER to the console.",
           R"(Demo PC1 3 '')",
           [](const Arguments& a, Output&) {
             return ExitStatus(
                 SendControlCommand(a[0], a[1], IntegerArgument(a[2], "COMMAND"), a[3]),
                 "io control: command not sent");
           }},
          {"read", "APP TYPE",
           "Takes APP's next input (TYPE 0 interface, 1 outbox) off the queue, then prints it "
           "and its source (a reader killed in between loses that entry).",
           R"(Demo 0)",
           [](const Arguments& a, Output& out) {
             std::string input;
             const Result read = ReadInput(a[0], IntegerArgument(a[1], "TYPE"), &input);
             // SourceComputer is asked only after ReadInput has run, and the pair is printed even
             // when read failed, before ExitStatus sets the status.
             out.Pair({input, SourceComputer()});
             return ExitStatus(read, "io read");
           }},
      }};
  return group;
}

}  // namespace nuvik::cli
