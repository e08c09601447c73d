// Locating the status databank, registering applications and reading their
// entries.
#include <utility>

#include "data/data.h"
#include "host/host.h"
#include "host/log.h"
#include "host/state.h"
#include "host/text.h"
#include "status/status.h"
#include "status/liveness.h"
#include "status/status_internal.h"

namespace nuvik {

namespace status_internal {

void LocateIfNeeded() {
  // A name that cannot be recorded is still used for this process.
  if (StatusDatabank().empty())
    IgnoreBestEffort(LocateStatusDatabank(), "the located name is used either way");
}

}  // namespace status_internal

using status_internal::LocateIfNeeded;

namespace {

// A path as one word of a start command: in double quotes when it holds a
// blank (or a tab or a quote, which would split or change it too), with a
// quote inside written twice, as the start splits commands.
std::string CommandWord(const std::string& path) {
  if (path.find_first_of(" \t\"") == std::string::npos) return path;
  std::string word = "\"";
  for (char c : path) {
    word += c;
    if (c == '"') word += '"';
  }
  return word + "\"";
}

}  // namespace

Result LocateStatusDatabank() {
  Result recorded;
  StatusDatabank() = Query(kFileLoc, "STATUS");
  if (StatusDatabank().empty()) {
    // Query has normally set up the databank store; make sure of it, since
    // the default lives in its temp directory.
    if (Shared().DatabankTempDir.empty()) InitDatabankAccess();
    StatusDatabank() = Shared().DatabankTempDir + "\\STATUS";
    recorded = Set(kFileLoc, "STATUS", StatusDatabank());
  }
  ModuleLog(ModuleLogName::Status, "Located STATUS databank in [" + StatusDatabank() + "]");
  ModuleLog(ModuleLogName::Status, "");
  return recorded;
}

Result RegisterApplication(const std::string& name) {
  LocateIfNeeded();
  Host& host = CurrentHost();
  // One reading for date and time, so a registration at midnight does not
  // pair one day's date with the next day's time.
  LocalTime now = host.Now();
  // The program's real file, wherever the run directory is: executables
  // here carry no extension.
  const std::string path = CommandWord(host.ProgramPath()) +
                           (RegisteredArguments().empty() ? "" : " " + RegisteredArguments());
  // The proof of life first: a "Yes" is never seen beside a dead one's file.
  status_internal::ProveRunning(name);
  // Each write on its own: a failed one leaves only its property as it was.
  Result all;
  for (const auto& [item, value] : {std::pair<const char*, std::string>{" running", "Yes"},
                                    {" last login date", DateText(now)},
                                    {" last login time", TimeText(now)},
                                    {" path", path}}) {
    Result written = Set(StatusDatabank(), name + item, value);
    if (all && !written) all = written;
  }
  ModuleLog(ModuleLogName::Status, "Registered application [" + name + "] at [" + path + "]");
  return all;
}

Result RegisterAdditionalInfo(const std::string& name, const std::string& item,
                              const std::string& value) {
  LocateIfNeeded();
  Result written = Set(StatusDatabank(), name + " " + item, value);
  ModuleLog(ModuleLogName::Status, "Registered additional information (" + item + ") for [" + name + "]: [" + value +
            "]");
  return written;
}

Result UnregisterApplication(const std::string& name) {
  LocateIfNeeded();
  Result written = Set(StatusDatabank(), name + " running", "No");
  status_internal::StopProvingRunning(name);
  ModuleLog(ModuleLogName::Status, "Unregistered application [" + name + "]");
  return written;
}

namespace {

// Reads one key of the status databank and logs what was found: the log
// line is `before` + value + `after`.
std::string QueryStatus(const std::string& key, const std::string& before,
                        const std::string& after = "]") {
  LocateIfNeeded();
  std::string value = Query(StatusDatabank(), key);
  ModuleLog(ModuleLogName::Status, before + value + after);
  return value;
}

}  // namespace

std::string RetrieveAdditionalInfo(const std::string& name, const std::string& item) {
  return QueryStatus(name + " " + item,
                     "Retrieved additional information (" + item + ") for [" + name + "]: [");
}

std::string RetrieveLocalID() { return QueryStatus("Local ID", "Retrieved local ID as ["); }

std::string GetRunTime(const std::string& name) {
  return QueryStatus(name + " last login time (HH:MM:SS)",
                     "Application [" + name + "]'s run time determined to be [");
}

std::string GetRunDate(const std::string& name) {
  return QueryStatus(name + " last login date (DDMMMYYYY)",
                     "Application [" + name + "]'s run date determined to be [");
}

std::string GetRunPath(const std::string& name) {
  return QueryStatus(name + " path", "Application [" + name + "]'s run path determined to be [");
}

std::string& RegisteredArguments() {
  static std::string arguments;
  return arguments;
}

std::string& StatusDatabank() {
  static std::string name;
  return name;
}

}  // namespace nuvik
