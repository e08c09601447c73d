/*
 * Runs the bridge's start-up and shut-down. Start-up resets the logs, prepares the shared modules,
 * registers the application and finds or assigns its settings databank. Every registry write goes
 * through LogIfNotWritten, so a failure is only logged and the next step still runs.
 */
#include "link/bridge.h"

#include "data/data.h"
#include "host/host.h"
#include "host/log.h"
#include "status/status.h"

namespace nuvik::link {

namespace {

// A registry or settings write that failed: the bridge runs on, and its
// log says what the family's programs will not find.
void LogIfNotWritten(const Result& written, const std::string& what) {
  // Only a failed Result is logged; if writing the log fails too, that failure is dropped.
  if (!written)
    IgnoreBestEffort(WriteLog(kApplicationName, what + " not written: " + written.Reason()),
                     "the log is where it would be said");
}

}  // namespace

std::string StartBridge() {
  const std::string runDirectory = CurrentHost().RunDirectory();
  ResetDatabankLog(true);
  ResetInterfaceLog(true);
  ResetStatusLog(false);
  RotateLog(runDirectory + "\\" + kApplicationName + ".log");
  InitInterfaceAccess();
  InitDatabankAccess();
  LogIfNotWritten(LocateStatusDatabank(), "Status databank name");
  LogIfNotWritten(RegisterApplication(kApplicationName), "Registration");
  LogIfNotWritten(RegisterAdditionalInfo(kApplicationName, "ID", kTitle), "Registration");
  LogIfNotWritten(RegisterAdditionalInfo(kApplicationName, "Author", kAuthorCredit), "Registration");

  const std::string settingsKey = std::string(kApplicationName) + " settings";
  std::string settingsFile = Query(kFileLoc, settingsKey);
  // With no FileLoc entry, the run directory's "IRC.cfg" is assigned. That path is returned even
  // when registering it failed, so this run still uses it.
  if (settingsFile.empty()) {
    settingsFile = runDirectory + "\\" + kApplicationName + ".cfg";
    LogIfNotWritten(Set(kFileLoc, settingsKey, settingsFile), "Settings databank name");
  }
  return settingsFile;
}

// A failed unregistration is only logged.
void StopBridge() { LogIfNotWritten(UnregisterApplication(kApplicationName), "Unregistration"); }

}  // namespace nuvik::link
