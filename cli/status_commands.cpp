/*
 * Defines the "status" command group over the application status registry. Each table entry
 * converts or checks its words, calls one status function, and either prints the answer or turns a
 * Result into an exit status. Commands that write pass NAME, ITEM and VALUE through RefuseCR
 * first, so a CR throws a usage error before anything is written. ensure-running alone has its own
 * function, which parses an optional timeout and gives EnsureRunningWatched callbacks that report
 * progress on standard error.
 */
#include <cstdio>
#include <string>

#include "cli/cli.h"
#include "status/status.h"

namespace nuvik::cli {

namespace {

// A name, item or value holding a CR would end its line in the status
// databank: a usage error, and nothing is written.

// One progress line on standard error.
void Say(const std::string& text) {
  // The whole line, with the same "nuvik: " prefix as ExitStatus lines, is written in one fwrite
  // call.
  const std::string line = "nuvik: " + text + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

// ensure-running NAME STYLE [--timeout SECONDS]: EnsureRunning, saying on
// standard error what it started and what it waits for, and giving up when
// the start fails or is refused, or when the time is up.
int EnsureRunningCommand(const Arguments& a, Output&) {
  const std::string& name = a[0];
  const int style = IntegerArgument(a[1], "STYLE");
  RunningWatch watch;
  // Two forms are accepted: NAME STYLE, or NAME STYLE --timeout SECONDS. Three words, or four
  // whose third is not --timeout, throw. "Demo 1 --timeout 10" sets timeoutSeconds to 10.
  if (a.size() == 4 && a[2] == "--timeout") {
    const int seconds = IntegerArgument(a[3], "SECONDS");
    // IntegerArgument takes a minus sign, so the sign is checked here. Zero is allowed.
    if (seconds < 0) throw UsageError("--timeout: SECONDS must be 0 or more, not " + a[3]);
    watch.timeoutSeconds = seconds;
  } else if (a.size() != 2) {
    throw UsageError("expected --timeout SECONDS after STYLE");
  }
  // Located by the call itself, so named only once it runs.
  auto databank = [] { return "the STATUS databank [" + StatusDatabank() + "]"; };
  // The callbacks capture name and watch by reference. They are only called inside
  // EnsureRunningWatched, within this function.
  watch.notInstalled = [&] {
    Say("[" + name + "] is not installed (no path in " + databank() + "); nothing started");
  };
  watch.started = [&](const std::string& command) { Say("started [" + name + "]: " + command); };
  watch.waiting = [&] {
    std::string limit;
    // The limit is added only when timeoutSeconds holds a value, for example " (at most 10
    // seconds)".
    if (watch.timeoutSeconds) limit = " (at most " + std::to_string(*watch.timeoutSeconds) + " seconds)";
    Say("waiting for [" + name + "] to register as running in " + databank() + limit + "...");
  };
  // A failed watch gives exit status 1, with its reason after "status ensure-running NAME".
  return ExitStatus(EnsureRunningWatched(name, style, watch), "status ensure-running " + name);
}

}  // namespace

const CommandGroup& StatusCommands() {
  static const CommandGroup group{
      "status",
      "the application status registry",
      {
          {"locate", "",
           "Prints the status databank that C:\\FileLoc names (recorded when missing).",
           "",
           [](const Arguments&, Output& out) {
             // The path is printed whatever the Result. Only the exit status tells that recording
             // in C:\FileLoc failed.
             const Result recorded = LocateStatusDatabank();
             out.Text(StatusDatabank());
             return ExitStatus(recorded, "status locate: not recorded in C:\\FileLoc");
           }},
          {"register", "NAME",
           "Records NAME as running, with the date, time and this program's path.",
           R"(Demo)",
           [](const Arguments& a, Output&) {
             // Checked before the call, so a NAME holding a CR never reaches RegisterApplication.
             RefuseCR("NAME", a[0]);
             return ExitStatus(RegisterApplication(a[0]), "status register " + a[0]);
           }},
          {"register-info", "NAME ITEM VALUE",
           "Stores VALUE as ITEM of NAME; the item path is the command run starts (a full path, or a program in /usr/bin).",
           R"(Demo path '/usr/bin/env nuvik status register Demo')",
           [](const Arguments& a, Output&) {
             // All three words are checked before anything is written. The first one holding a CR
             // is the one named in the error.
             RefuseCR("NAME", a[0]);
             RefuseCR("ITEM", a[1]);
             RefuseCR("VALUE", a[2]);
             return ExitStatus(RegisterAdditionalInfo(a[0], a[1], a[2]), "status register-info " + a[0]);
           }},
          {"unregister", "NAME",
           "Records NAME as no longer running.",
           R"(Demo)",
           [](const Arguments& a, Output&) {
             RefuseCR("NAME", a[0]);
             return ExitStatus(UnregisterApplication(a[0]), "status unregister " + a[0]);
           }},
          {"info", "NAME ITEM",
           "Prints the item ITEM of NAME.",
           R"(Demo path)",
           [](const Arguments& a, Output& out) {
             // Reads get no CR check: only a write could split a line in the databank.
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
             // STYLE must be a decimal int, so "Demo x" throws a usage error before RunApplication
             // is called.
             const int style = IntegerArgument(a[1], "STYLE");
             return ExitStatus(RunApplication(a[0], style), "status run " + a[0]);
           }},
          {"ensure-running", "NAME STYLE [--timeout SECONDS]",
           "Starts NAME unless it runs, then waits until it registers as running; "
           "progress on stderr.",
           R"(Demo 1 --timeout 10)",
           EnsureRunningCommand},
      }};
  return group;
}

}  // namespace nuvik::cli
