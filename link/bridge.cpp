#include "link/bridge.h"

#include "data/data.h"
#include "host/host.h"
#include "host/log.h"
#include "status/status.h"

namespace nuvik::link {

std::string StartBridge() {
  const std::string runDirectory = CurrentHost().RunDirectory();
  ResetDatabankLog(true);
  ResetInterfaceLog(true);
  ResetStatusLog(false);
  RotateLog(runDirectory + "\\" + kApplicationName + ".log");
  InitInterfaceAccess();
  InitDatabankAccess();
  LocateStatusDatabank();
  RegisterApplication(kApplicationName);
  RegisterAdditionalInfo(kApplicationName, "ID", kTitle);
  RegisterAdditionalInfo(kApplicationName, "Author", kAuthorCredit);

  const std::string settingsKey = std::string(kApplicationName) + " settings";
  std::string settingsFile = Query(kFileLoc, settingsKey);
  if (settingsFile.empty()) {
    settingsFile = runDirectory + "\\" + kApplicationName + ".cfg";
    Set(kFileLoc, settingsKey, settingsFile);
  }
  return settingsFile;
}

void StopBridge() { UnregisterApplication(kApplicationName); }

}  // namespace nuvik::link
