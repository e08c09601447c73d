#include "cli/cli.h"
#include "status/status.h"

namespace nuvik::cli {

const CommandGroup& StatusCommands() {
  static const CommandGroup group{
      "status",
      "the application status registry",
      {
          {"locate", "", 0,
           [](const Arguments&, Output& out) {
             LocateStatusDatabank();
             out.Text(StatusDatabank());
             return 0;
           }},
          {"register", "NAME", 1,
           [](const Arguments& a, Output&) {
             RegisterApplication(a[0]);
             return 0;
           }},
          {"register-info", "NAME ITEM VALUE", 3,
           [](const Arguments& a, Output&) {
             RegisterAdditionalInfo(a[0], a[1], a[2]);
             return 0;
           }},
          {"unregister", "NAME", 1,
           [](const Arguments& a, Output&) {
             UnregisterApplication(a[0]);
             return 0;
           }},
          {"info", "NAME ITEM", 2,
           [](const Arguments& a, Output& out) {
             out.Text(RetrieveAdditionalInfo(a[0], a[1]));
             return 0;
           }},
          {"local-id", "", 0,
           [](const Arguments&, Output& out) {
             out.Text(RetrieveLocalID());
             return 0;
           }},
          {"run-time", "NAME", 1,
           [](const Arguments& a, Output& out) {
             out.Text(GetRunTime(a[0]));
             return 0;
           }},
          {"run-date", "NAME", 1,
           [](const Arguments& a, Output& out) {
             out.Text(GetRunDate(a[0]));
             return 0;
           }},
          {"run-path", "NAME", 1,
           [](const Arguments& a, Output& out) {
             out.Text(GetRunPath(a[0]));
             return 0;
           }},
          {"installed", "NAME", 1,
           [](const Arguments& a, Output& out) {
             out.Truth(IsInstalled(a[0]));
             return 0;
           }},
          {"running", "NAME", 1,
           [](const Arguments& a, Output& out) {
             out.Truth(IsRunning(a[0]));
             return 0;
           }},
          {"run", "NAME STYLE", 2,
           [](const Arguments& a, Output&) {
             RunApplication(a[0], IntegerArgument(a[1], "STYLE"));
             return 0;
           }},
          {"ensure-running", "NAME STYLE", 2,
           [](const Arguments& a, Output&) {
             EnsureRunning(a[0], IntegerArgument(a[1], "STYLE"));
             return 0;
           }},
      }};
  return group;
}

}  // namespace nuvik::cli
