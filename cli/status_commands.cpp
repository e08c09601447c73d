#include "cli/cli.h"
#include "status/status.h"

namespace nuvik::cli {

const CommandGroup& StatusCommands() {
  static const CommandGroup group{
      "status",
      "the application status registry",
      {
          {"locate", "",
           "Prints the status databank that C:\\FileLoc names (recorded when missing).",
           "",
           [](const Arguments&, Output& out) {
             LocateStatusDatabank();
             out.Text(StatusDatabank());
             return 0;
           }},
          {"register", "NAME",
           "Records NAME as running, with the date, time and this program's path.",
           R"(Demo)",
           [](const Arguments& a, Output&) {
             RegisterApplication(a[0]);
             return 0;
           }},
          {"register-info", "NAME ITEM VALUE",
           "Stores VALUE as ITEM of NAME; the item path is the command run starts.",
           R"(Demo path 'nuvik status register Demo')",
           [](const Arguments& a, Output&) {
             RegisterAdditionalInfo(a[0], a[1], a[2]);
             return 0;
           }},
          {"unregister", "NAME",
           "Records NAME as no longer running.",
           R"(Demo)",
           [](const Arguments& a, Output&) {
             UnregisterApplication(a[0]);
             return 0;
           }},
          {"info", "NAME ITEM",
           "Prints the item ITEM of NAME.",
           R"(Demo path)",
           [](const Arguments& a, Output& out) {
             out.Text(RetrieveAdditionalInfo(a[0], a[1]));
             return 0;
           }},
          {"local-id", "",
           "Prints the computer's Local ID from the status databank.",
           "",
           [](const Arguments&, Output& out) {
             out.Text(RetrieveLocalID());
             return 0;
           }},
          {"run-time", "NAME",
           "Prints the run time stored for NAME (empty unless a program wrote it).",
           R"(Demo)",
           [](const Arguments& a, Output& out) {
             out.Text(GetRunTime(a[0]));
             return 0;
           }},
          {"run-date", "NAME",
           "Prints the run date stored for NAME (empty unless a program wrote it).",
           R"(Demo)",
           [](const Arguments& a, Output& out) {
             out.Text(GetRunDate(a[0]));
             return 0;
           }},
          {"run-path", "NAME",
           "Prints the command registered as NAME's path.",
           R"(Demo)",
           [](const Arguments& a, Output& out) {
             out.Text(GetRunPath(a[0]));
             return 0;
           }},
          {"installed", "NAME",
           "Prints True when NAME has a registered path, else False.",
           R"(Demo)",
           [](const Arguments& a, Output& out) {
             out.Truth(IsInstalled(a[0]));
             return 0;
           }},
          {"running", "NAME",
           "Prints True when NAME is recorded as running, else False.",
           R"(Demo)",
           [](const Arguments& a, Output& out) {
             out.Truth(IsRunning(a[0]));
             return 0;
           }},
          {"run", "NAME STYLE",
           "Starts NAME's registered command, without a shell, in window style STYLE.",
           R"(Demo 1)",
           [](const Arguments& a, Output&) {
             RunApplication(a[0], IntegerArgument(a[1], "STYLE"));
             return 0;
           }},
          {"ensure-running", "NAME STYLE [--timeout SECONDS]",
           "Starts NAME unless it runs, then waits until it registers as running.",
           R"(Demo 1)",
           [](const Arguments& a, Output&) {
             if (a.size() > 2) throw UsageError("--timeout is not available in this build");
             EnsureRunning(a[0], IntegerArgument(a[1], "STYLE"));
             return 0;
           }},
      }};
  return group;
}

}  // namespace nuvik::cli
