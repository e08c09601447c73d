// The application status registry (module STATUS): the family's programs on
// one computer record in one shared databank whether they run, when they
// last started and where their program file lives, and find, start and wait
// for each other through it.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "host/result.h"

namespace nuvik {

// The status databank's name as FileLoc holds it; "" until located.
std::string& StatusDatabank();
// Arguments RegisterApplication records after the program's path, so that
// a start runs the program as it runs now (for example "--headless").
std::string& RegisteredArguments();

// The writing operations are error-tolerant (a failed write is skipped, the
// next one runs) and tell the caller whether they took effect.

// Reads the status databank's name from FileLoc; when FileLoc has none,
// chooses the default and records it there (fails when that write did).
Result LocateStatusDatabank();
// Records the application as running, with the date, time and the program's
// real file (in double quotes when it holds a blank, so that a start splits
// it back whole). Fails with the first write that failed.
Result RegisterApplication(const std::string& name);
Result RegisterAdditionalInfo(const std::string& name, const std::string& item,
                              const std::string& value);
Result UnregisterApplication(const std::string& name);
std::string RetrieveAdditionalInfo(const std::string& name, const std::string& item);
std::string RetrieveLocalID();
std::string GetRunTime(const std::string& name);
std::string GetRunDate(const std::string& name);
std::string GetRunPath(const std::string& name);

bool IsInstalled(const std::string& name);
bool IsRunning(const std::string& name);
// Starts the application's registered command, read from the status
// databank only when no other user can have written or replaced it (see
// trusted_read.h). Fails, with the reason, when the databank was not
// trusted (logged), when no command is registered, or when the program
// could not be executed. It never waits for the program.
Result RunApplication(const std::string& name, int windowStyle);
// Returns once the application runs (or at once when it is not installed);
// a start that fails is waited out, for a registration from elsewhere.
void EnsureRunning(const std::string& name, int windowStyle);

// What a caller that shows a wait (the nuvik tool) hears from
// EnsureRunningWatched, and how long it lets the wait last.
struct RunningWatch {
  std::function<void()> notInstalled;
  // The program was started with this command.
  std::function<void(const std::string& command)> started;
  // Once, when the wait for the registration has lasted a second.
  std::function<void()> waiting;
  // Whole seconds from the call that the wait may last; none: no limit.
  std::optional<int> timeoutSeconds;
};
// EnsureRunning with the same steps, tests, pauses and log lines, except
// that it gives up at once when the start fails or is refused, and when the
// time limit is reached. Done when the application runs or is not installed.
Result EnsureRunningWatched(const std::string& name, int windowStyle, const RunningWatch& watch);

}  // namespace nuvik
