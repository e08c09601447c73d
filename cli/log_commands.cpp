/*
 * Defines the "log" command group as one static table whose entries each hold a name, an argument
 * pattern, a help line, an example and a lambda that receives the parsed Arguments and an Output.
 * write and databank pass their words to the log writers and turn the Result into an exit status.
 * reset checks both words through ResetLog and KeepFlag, while resolve and init print a path.
 */
#include "cli/cli.h"
#include "host/log.h"
#include "host/state.h"

namespace nuvik::cli {

namespace {

// Matches the module word exactly and case-sensitively, so "data" reaches ResetDatabankLog. Any
// other word, even an empty one, throws UsageError, which Run reports as a usage error with exit
// status 2.
void ResetLog(const std::string& module, bool keep) {
  if (module == "data") return ResetDatabankLog(keep);
  if (module == "file") return ResetInterfaceLog(keep);
  if (module == "status") return ResetStatusLog(keep);
  if (module == "io") return ResetConsoleLog(keep);
  throw UsageError("unknown module \"" + module + "\" (data, file, status or io)");
}

// Only the exact words keep and delete are accepted, so "Keep" throws.
bool KeepFlag(const std::string& word) {
  if (word == "keep") return true;
  if (word == "delete") return false;
  throw UsageError("the second argument is keep or delete, not \"" + word + "\"");
}

}  // namespace

const CommandGroup& LogCommands() {
  static const CommandGroup group{
      "log",
      "the log writers and resets",
      {
          {"write", "NAME MESSAGE",
           "Appends a time-stamped MESSAGE to the log NAME in the run directory.",
           R"(Mine 'hello there')",
           [](const Arguments& a, Output&) {
             return ExitStatus(WriteLog(a[0], a[1]), "log write: line not written");
           }},
          {"databank", "MESSAGE",
           "Appends a time-stamped MESSAGE to the databank log Database_IO.log.",
           R"('checked the colours')",
           [](const Arguments& a, Output&) {
             return ExitStatus(WriteDatabankLog(a[0]), "log databank: line not written");
           }},
          {"reset", "data|file|status|io keep|delete",
           "Starts a module's log afresh, keeping the old one as .x or deleting it.",
           R"(data keep)",
           [](const Arguments& a, Output&) {
             // KeepFlag is evaluated before ResetLog starts, so a bad second word throws before
             // any log is touched. When both words are bad, the error names the second one.
             ResetLog(a[0], KeepFlag(a[1]));
             return 0;
           }},
          {"resolve", "NAME",
           "Prints the path that the log or interface name NAME stands for.",
           R"(Mine)",
           [](const Arguments& a, Output& out) {
             out.Text(ResolveInterfacePath(a[0]));
             return 0;
           }},
          {"init", "",
           "Sets up the interface files' temp folder and prints it.",
           "",
           [](const Arguments&, Output& out) {
             // Runs before the print so that the shared InterfaceTempDir holds the folder it sets
             // up.
             InitInterfaceAccess();
             out.Text(Shared().InterfaceTempDir);
             return 0;
           }},
      }};
  return group;
}

}  // namespace nuvik::cli
