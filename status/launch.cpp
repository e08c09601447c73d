// Starting an installed application and waiting until it runs.
#include <chrono>
#include <optional>

#include "data/data.h"
#include "host/host.h"
#include "host/log.h"
#include "host/text.h"
#include "status/liveness.h"
#include "status/pause.h"
#include "status/status.h"
#include "status/status_internal.h"
#include "status/trusted_read.h"

namespace nuvik {

using status_internal::LocateIfNeeded;

namespace {

// Starts the registered command; `command` gets what was (or would have
// been) started.
Result StartRegistered(const std::string& name, int windowStyle, std::string* command) {
  LocateIfNeeded();
  const std::string key = name + " path";
  // The family's read, kept for its line in the databank log and its
  // dropping of an empty property; what is started is read again below.
  *command = Query(StatusDatabank(), key);
  Result outcome;
  // Refused: the databank, or the program it names, fails the trust rule
  // (a refusal of ours, not an error of the system).
  Result refused;
  if (Trim(*command).empty()) {
    outcome = Result::Refusal("no program is registered for [" + name + "]");
  } else if (std::string trusted;
             Result read = status_internal::ReadTrustedProperty(StatusDatabank(), key, &trusted)) {
    *command = trusted;
    if (Trim(*command).empty()) {
      outcome = Result::Refusal("no program is registered for [" + name + "]");
    } else {
      refused = CurrentHost().StartProgram(*command, windowStyle);
      outcome = refused.During("cannot start [" + *command + "]");
    }
  } else {
    refused = read;
    outcome = read.During("refused to start [" + name + "]");
  }
  // Written whatever the outcome, as the family's log has it.
  ModuleLog(ModuleLogName::Status, "Running application [" + name + "] (path is [" + *command + "]) in state [" +
            TrimmedNumberText(windowStyle) + "]");
  if (refused.Failed() && refused.ErrorNumber() == 0)
    ModuleLog(ModuleLogName::Status, "Refused to start application [" + name + "]: " + refused.Reason());
  return outcome;
}

// Seconds since the epoch of a reading of the local clock: unlike the
// clock alone, it does not fall back to 0 at midnight.
double SecondsOf(const LocalTime& t) {
  using namespace std::chrono;
  const sys_days day{year{t.year} / month{static_cast<unsigned>(t.month)} / static_cast<unsigned>(t.day)};
  return static_cast<double>(day.time_since_epoch().count()) * 86400.0 + t.clock;
}

// The steps of EnsureRunning; with a watch, a failed start and the time
// limit end the wait.
Result Ensure(const std::string& name, int windowStyle, const RunningWatch* watch) {
  LocateIfNeeded();
  // Only a watched wait reads the clock beyond what the pauses do.
  const double begun = watch ? SecondsOf(CurrentHost().Now()) : 0.0;
  auto elapsed = [begun] { return SecondsOf(CurrentHost().Now()) - begun; };
  ModuleLog(ModuleLogName::Status, "Supposed to make sure [" + name + "] is running...");
  if (!IsInstalled(name)) {
    ModuleLog(ModuleLogName::Status, " App not installed");
    if (watch && watch->notInstalled) watch->notInstalled();
    return Result();
  }
  // One start at a time: a second caller waits here, then finds running
  // what the first started.
  status_internal::StartLock startLock(name);
  while (!startLock.TryTake()) {
    if (watch && watch->timeoutSeconds && elapsed() >= *watch->timeoutSeconds)
      return Result::Refusal("another start of [" + name + "] did not end within " +
                             std::to_string(*watch->timeoutSeconds) +
                             (*watch->timeoutSeconds == 1 ? " second" : " seconds"));
    PauseAboutOneSecond();
  }
  if (!IsRunning(name)) {
    ModuleLog(ModuleLogName::Status, " App found not to be running");
    std::string command;
    Result started = StartRegistered(name, windowStyle, &command);
    if (watch) {
      if (!started) return started;
      if (watch->started) watch->started(command);
    }
    // Otherwise a failed start is waited out: the application may still be
    // started and register by other means.
    if (!IsRunning(name)) {
      ModuleLog(ModuleLogName::Status, " App not yet running, waiting...");
      bool announced = false;
      for (;;) {
        if (watch && watch->timeoutSeconds && elapsed() >= *watch->timeoutSeconds)
          return Result::Refusal("[" + name + "] did not register as running within " +
                                 std::to_string(*watch->timeoutSeconds) +
                                 (*watch->timeoutSeconds == 1 ? " second" : " seconds"));
        PauseAboutOneSecond();
        if (IsRunning(name)) break;
        if (watch && watch->waiting && !announced && elapsed() >= 1.0) {
          announced = true;
          watch->waiting();
        }
      }
    }
  }
  ModuleLog(ModuleLogName::Status, " App now running!");
  return Result();
}

}  // namespace

bool IsInstalled(const std::string& name) {
  LocateIfNeeded();
  bool installed = !Trim(Query(StatusDatabank(), name + " path")).empty();
  ModuleLog(ModuleLogName::Status, "Determined if [" + name + "] is installed as [" + TruthText(installed) + "]");
  return installed;
}

bool IsRunning(const std::string& name) {
  LocateIfNeeded();
  // "Yes" from a program that held its proof of life and died is no.
  bool running = UpperCase(Trim(Query(StatusDatabank(), name + " running"))) == "YES" &&
                 !status_internal::ProvenNotRunning(name);
  ModuleLog(ModuleLogName::Status, "Determined if [" + name + "] is running as [" + TruthText(running) + "]");
  return running;
}

Result RunApplication(const std::string& name, int windowStyle) {
  std::string command;
  return StartRegistered(name, windowStyle, &command);
}

void EnsureRunning(const std::string& name, int windowStyle) {
  IgnoreBestEffort(Ensure(name, windowStyle, nullptr), "the family's form says nothing; the log does");
}

Result EnsureRunningWatched(const std::string& name, int windowStyle, const RunningWatch& watch) {
  return Ensure(name, windowStyle, &watch);
}

}  // namespace nuvik
