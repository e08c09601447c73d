#include "host/log.h"

#include "host/host.h"
#include "host/paths.h"
#include "host/state.h"
#include "host/text.h"

namespace nuvik {

namespace {

bool HasDrive(const std::string& name) { return name.find(':') != std::string::npos; }

std::string InRunDirectory(const std::string& name) {
  return CurrentHost().RunDirectory() + "\\" + name;
}

void AppendTo(const std::string& path, const std::string& line) {
  Host& host = CurrentHost();
  int number = host.FreeFileNumber();
  if (!host.Open(number, path, OpenMode::Append, FileAccess::Private)) return;  // the line is lost
  // Line and line end in one write of the kernel, so that lines of several
  // processes appending to one log never interleave.
  std::string bytes = line;
  bytes += kLineEnd;
  host.Write(number, bytes);
  host.Close(number);
}

void ResetLog(const std::string& fileName, bool keep, bool& logSwitch) {
  std::string path = InRunDirectory(fileName);
  if (keep)
    RotateLog(path);
  else
    CurrentHost().Delete(path);
  logSwitch = true;
}

}  // namespace

std::string CurrentTimeStamp() { return TimeStamp(CurrentHost().Now()); }

void WriteLog(const std::string& logName, const std::string& message) {
  std::string path = HasDrive(logName) ? logName : InRunDirectory(logName);
  // Only the file name decides: a "." in a folder name must not.
  std::size_t slash = path.find_last_of('\\');
  std::string fileName = slash == std::string::npos ? path : path.substr(slash + 1);
  if (fileName.find('.') == std::string::npos) path += ".log";
  AppendLine(path, CurrentTimeStamp() + "| " + message);
}

void AppendLine(const std::string& path, const std::string& line) {
  AppendTo(ResolveInterfacePath(path), line);
}

std::string ResolveInterfacePath(const std::string& name) {
  if (Shared().InterfaceTempDir.empty()) InitInterfaceAccess();
  std::string path = HasDrive(name) ? name : InRunDirectory(name);
  if (!path.empty() && path[0] == '\\') return Shared().DatabankTempDir + path;
  return path;
}

std::string TempDirFromEnvironment() {
  Host& host = CurrentHost();
  for (const char* variable : {"NUVIK", "TEMP", "TMP"}) {
    std::string value = host.Environment(variable);
    if (value.empty()) continue;
    // A native absolute folder becomes a drive text; anything else stays.
    return value[0] == '/' ? DriveText(value) : value;
  }
  return host.RunDirectory();
}

void InitInterfaceAccess() {
  SharedState& state = Shared();
  state.InterfaceTempDir = TempDirFromEnvironment();
  if (!state.InterfaceLogOn) return;
  WriteLog("CFP_use.log",
           "Innitialized interface file access with tempdir [" + state.InterfaceTempDir + "]");
  WriteLog("CFP_use.log", "   ");
}

void WriteDatabankLog(const std::string& message) {
  AppendTo(InRunDirectory("Database_IO.log"), CurrentTimeStamp() + "| " + message);
}

void RotateLog(const std::string& path) {
  Host& host = CurrentHost();
  host.Delete(path + ".x");
  host.Rename(path, path + ".x");
}

void ResetDatabankLog(bool keep) { ResetLog("Database_IO.log", keep, Shared().DatabankLogOn); }
void ResetInterfaceLog(bool keep) { ResetLog("CFP_use.log", keep, Shared().InterfaceLogOn); }
void ResetStatusLog(bool keep) { ResetLog("STATUS.log", keep, Shared().StatusLogOn); }
void ResetConsoleLog(bool keep) { ResetLog("Console_use.log", keep, Shared().ConsoleLogOn); }

}  // namespace nuvik
