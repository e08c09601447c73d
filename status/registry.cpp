// Locating the status databank, registering applications and reading their
// entries.
#include "data/data.h"
#include "host/host.h"
#include "host/log.h"
#include "host/state.h"
#include "host/text.h"
#include "status/status.h"
#include "status/status_internal.h"

namespace nuvik {

namespace status_internal {

void LocateIfNeeded() {
  if (StatusDatabank().empty()) LocateStatusDatabank();
}

void LogStatus(const std::string& message) {
  if (Shared().StatusLogOn) WriteLog("STATUS.log", message);
}

}  // namespace status_internal

using status_internal::LocateIfNeeded;
using status_internal::LogStatus;

void LocateStatusDatabank() {
  StatusDatabank() = Query(kFileLoc, "STATUS");
  if (StatusDatabank().empty()) {
    // Query has normally set up the databank store; make sure of it, since
    // the default lives in its temp directory.
    if (Shared().DatabankTempDir.empty()) InitDatabankAccess();
    StatusDatabank() = Shared().DatabankTempDir + "\\STATUS";
    Set(kFileLoc, "STATUS", StatusDatabank());
  }
  LogStatus("Located STATUS databank in [" + StatusDatabank() + "]");
  LogStatus("");
}

void RegisterApplication(const std::string& name) {
  LocateIfNeeded();
  Host& host = CurrentHost();
  // One reading for date and time, so a registration at midnight does not
  // pair one day's date with the next day's time.
  LocalTime now = host.Now();
  // The program's real file: executables here carry no extension.
  std::string path = host.RunDirectory() + "\\" + host.ProgramFileName();
  Set(StatusDatabank(), name + " running", "Yes");
  Set(StatusDatabank(), name + " last login date", DateText(now));
  Set(StatusDatabank(), name + " last login time", TimeText(now));
  Set(StatusDatabank(), name + " path", path);
  LogStatus("Registered application [" + name + "] at [" + path + "]");
}

void RegisterAdditionalInfo(const std::string& name, const std::string& item,
                            const std::string& value) {
  LocateIfNeeded();
  Set(StatusDatabank(), name + " " + item, value);
  LogStatus("Registered additional information (" + item + ") for [" + name + "]: [" + value +
            "]");
}

void UnregisterApplication(const std::string& name) {
  LocateIfNeeded();
  Set(StatusDatabank(), name + " running", "No");
  LogStatus("Unregistered application [" + name + "]");
}

std::string RetrieveAdditionalInfo(const std::string& name, const std::string& item) {
  LocateIfNeeded();
  std::string value = Query(StatusDatabank(), name + " " + item);
  LogStatus("Retrieved additional information (" + item + ") for [" + name + "]: [" + value +
            "]");
  return value;
}

std::string RetrieveLocalID() {
  LocateIfNeeded();
  std::string value = Query(StatusDatabank(), "Local ID");
  LogStatus("Retrieved local ID as [" + value + "]");
  return value;
}

std::string GetRunTime(const std::string& name) {
  LocateIfNeeded();
  std::string value = Query(StatusDatabank(), name + " last login time (HH:MM:SS)");
  LogStatus("Application [" + name + "]'s run time determined to be [" + value + "]");
  return value;
}

std::string GetRunDate(const std::string& name) {
  LocateIfNeeded();
  std::string value = Query(StatusDatabank(), name + " last login date (DDMMMYYYY)");
  LogStatus("Application [" + name + "]'s run date determined to be [" + value + "]");
  return value;
}

std::string GetRunPath(const std::string& name) {
  LocateIfNeeded();
  std::string value = Query(StatusDatabank(), name + " path");
  LogStatus("Application [" + name + "]'s run path determined to be [" + value + "]");
  return value;
}

}  // namespace nuvik
