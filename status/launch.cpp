// Starting an installed application and waiting until it runs.
#include <optional>

#include "host/log.h"
#include "data/data.h"
#include "host/host.h"
#include "host/text.h"
#include "status/pause.h"
#include "status/status.h"
#include "status/status_internal.h"

namespace nuvik {

using status_internal::LocateIfNeeded;

namespace {

// The command in the status databank is run as it stands, so the databank
// must be one that no other user could have written: owned by this user and
// writable by nobody else. Returns why not, or "" when it may be trusted.
std::string DistrustOfStatusDatabank() {
  std::string path = ResolveDatabankPath(StatusDatabank());
  std::optional<FileStatus> status = CurrentHost().Status(path);
  if (!status) return "cannot check who may write the STATUS databank [" + path + "]";
  if (status->owner != CurrentHost().UserId())
    return "the STATUS databank [" + path + "] belongs to another user";
  if ((status->mode & 022) != 0)
    return "the STATUS databank [" + path + "] can be written by other users";
  return "";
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
  bool running = UpperCase(Trim(Query(StatusDatabank(), name + " running"))) == "YES";
  ModuleLog(ModuleLogName::Status, "Determined if [" + name + "] is running as [" + TruthText(running) + "]");
  return running;
}

void RunApplication(const std::string& name, int windowStyle) {
  LocateIfNeeded();
  std::string command = Query(StatusDatabank(), name + " path");
  // An empty command names no program: there is nothing to start or check.
  if (!Trim(command).empty()) {
    std::string distrust = DistrustOfStatusDatabank();
    if (distrust.empty()) {
      // Success or failure alike: the application registers itself when it runs.
      CurrentHost().StartProgram(command, windowStyle);
    } else {
      ModuleLog(ModuleLogName::Status, "Refused to start application [" + name + "]: " + distrust);
    }
  }
  ModuleLog(ModuleLogName::Status, "Running application [" + name + "] (path is [" + command + "]) in state [" +
            TrimmedNumberText(windowStyle) + "]");
}

void EnsureRunning(const std::string& name, int windowStyle) {
  LocateIfNeeded();
  ModuleLog(ModuleLogName::Status, "Supposed to make sure [" + name + "] is running...");
  if (!IsInstalled(name)) {
    ModuleLog(ModuleLogName::Status, " App not installed");
    return;
  }
  if (!IsRunning(name)) {
    ModuleLog(ModuleLogName::Status, " App found not to be running");
    RunApplication(name, windowStyle);
    if (!IsRunning(name)) {
      ModuleLog(ModuleLogName::Status, " App not yet running, waiting...");
      do {
        PauseAboutOneSecond();
      } while (!IsRunning(name));
    }
  }
  ModuleLog(ModuleLogName::Status, " App now running!");
}

}  // namespace nuvik
