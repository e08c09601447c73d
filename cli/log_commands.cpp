#include "cli/cli.h"
#include "host/log.h"
#include "host/state.h"

namespace nuvik::cli {

namespace {

void ResetLog(const std::string& module, bool keep) {
  if (module == "data") return ResetDatabankLog(keep);
  if (module == "file") return ResetInterfaceLog(keep);
  if (module == "status") return ResetStatusLog(keep);
  if (module == "io") return ResetConsoleLog(keep);
  throw UsageError("log reset: unknown module \"" + module + "\" (data, file, status or io)");
}

bool KeepFlag(const std::string& word) {
  if (word == "keep") return true;
  if (word == "delete") return false;
  throw UsageError("log reset: the second argument is keep or delete, not \"" + word + "\"");
}

}  // namespace

const CommandGroup& LogCommands() {
  static const CommandGroup group{
      "log",
      "the log writers and resets",
      {
          {"write", "NAME MESSAGE", 2,
           [](const Arguments& a, Output&) {
             return ExitStatus(WriteLog(a[0], a[1]), "log write: line not written");
           }},
          {"databank", "MESSAGE", 1,
           [](const Arguments& a, Output&) {
             return ExitStatus(WriteDatabankLog(a[0]), "log databank: line not written");
           }},
          {"reset", "data|file|status|io keep|delete", 2,
           [](const Arguments& a, Output&) {
             ResetLog(a[0], KeepFlag(a[1]));
             return 0;
           }},
          {"resolve", "NAME", 1,
           [](const Arguments& a, Output& out) {
             out.Text(ResolveInterfacePath(a[0]));
             return 0;
           }},
          {"init", "", 0,
           [](const Arguments&, Output& out) {
             InitInterfaceAccess();
             out.Text(Shared().InterfaceTempDir);
             return 0;
           }},
      }};
  return group;
}

}  // namespace nuvik::cli
