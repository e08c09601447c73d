#include "host/log.h"

#include <array>

#include "host/host.h"
#include "host/paths.h"
#include "host/state.h"
#include "host/text.h"
#include "host/trust.h"

namespace nuvik {

namespace {

// The log and interface name rule: a name that holds ":" anywhere is a full
// path (not only a drive letter at the start).
bool NamesFullPath(const std::string& name) { return name.find(':') != std::string::npos; }

std::string InRunDirectory(const std::string& name) {
  return CurrentHost().RunDirectory() + "\\" + name;
}

// Logs record private conversations: only their owner may read them, and a
// log somebody else owns (planted to be read, or to be filled) is left alone.
Result MakePrivate(int number) {
  Host& host = CurrentHost();
  const std::optional<FileStatus> status = host.OpenStatus(number);
  if (!status) return Result::Refusal("cannot be examined");
  if (status->owner != host.UserId()) return Result::Refusal("owned by another user");
  if ((status->mode & 0777) != 0600) return host.SetPermissions(number, 0600);
  return Result();
}

// Appends `pieces` (together whole lines, each with its line end) to the file.
Result AppendTo(const std::string& path, std::span<const std::string_view> pieces) {
  OpenedFile file;
  if (Result opened = file.Open(path, OpenMode::Append, FileAccess::Private); !opened)
    return opened.During("opening " + path);
  if (Result owned = MakePrivate(file.Number()); !owned) return owned.During(path);
  // Lines and line ends in one write of the kernel, so that lines of several
  // processes appending to one log never interleave.
  Result written = CurrentHost().WritePieces(file.Number(), pieces);
  Result closed = file.Close();
  if (!written) return written.During("writing " + path);
  return closed.During("writing " + path);
}

// The lines, each followed by CR LF, as pieces to append.
std::vector<std::string_view> LinePieces(const std::vector<std::string>& lines) {
  std::vector<std::string_view> pieces;
  pieces.reserve(2 * lines.size());
  for (const std::string& line : lines) pieces.insert(pieces.end(), {line, kLineEnd});
  return pieces;
}

// The path of the file a log name names.
std::string LogPath(const std::string& logName) {
  std::string path = NamesFullPath(logName) ? logName : InRunDirectory(logName);
  // Only the file name decides: a "." in a folder name must not.
  std::size_t slash = path.find_last_of('\\');
  std::string fileName = slash == std::string::npos ? path : path.substr(slash + 1);
  if (fileName.find('.') == std::string::npos) path += ".log";
  return ResolveInterfacePath(path);
}

void ResetLog(const std::string& fileName, bool keep, bool& logSwitch) {
  std::string path = InRunDirectory(fileName);
  if (keep)
    RotateLog(path);
  else
    IgnoreBestEffort(CurrentHost().Delete(path), "there may be no log yet");
  logSwitch = true;
}

// A module's own log line: a line that cannot be written changes nothing
// for the operation it tells of.
constexpr std::string_view kModuleLogLine = "a module log line";

}  // namespace

std::string CurrentTimeStamp() { return TimeStamp(CurrentHost().Now()); }

std::string LogStamp() { return CurrentTimeStamp() + "| "; }

std::string LogLine(const std::string& message) { return LogStamp() + message; }

Result WriteLog(const std::string& logName, const std::string& message) {
  const std::string stamp = LogStamp();
  return WriteLogPieces(logName, std::array<std::string_view, 3>{stamp, message, kLineEnd});
}

Result WriteLogLines(const std::string& logName, const std::vector<std::string>& lines) {
  if (lines.empty()) return Result();
  return WriteLogPieces(logName, LinePieces(lines));
}

Result WriteLogPieces(const std::string& logName, std::span<const std::string_view> pieces) {
  return AppendTo(LogPath(logName), pieces);
}

Result AppendLine(const std::string& path, const std::string& line) {
  return AppendTo(ResolveInterfacePath(path), std::array<std::string_view, 2>{line, kLineEnd});
}

std::string ResolveInterfacePath(const std::string& name) {
  if (Shared().InterfaceTempDir.empty()) InitInterfaceAccess();
  std::string path = NamesFullPath(name) ? name : InRunDirectory(name);
  // A rooted name lands in the databank temp folder, not the interface one:
  // the family's rule, kept on purpose so both sides find the same file.
  if (!path.empty() && path[0] == '\\') return Shared().DatabankTempDir + path;
  return path;
}

TempFolderChoice ChooseTempFolder() {
  Host& host = CurrentHost();
  std::string named;
  for (const char* variable : {"NUVIK", "TEMP", "TMP"}) {
    named = host.Environment(variable);
    if (named.empty()) continue;
    // A native absolute folder becomes a drive text; anything else stays.
    if (named[0] == '/') named = DriveText(named);
    break;
  }
  if (named.empty()) return {host.RunDirectory(), ""};

  const std::optional<FileStatus> folder = host.Status(named);
  const TrustSubject subject{"Temp folder", "set NUVIK"};
  if (!folder || !folder->directory || TrustFolder(subject, named)) return {named, ""};

  std::string own = named;
  while (!own.empty() && own.back() == '\\') own.pop_back();
  own += "\\nuvik-" + std::to_string(host.UserId());
  IgnoreBestEffort(host.MakeFolder(own), "whatever happened, the checks below decide");
  // Temp files are the user's alone: nobody else, root included, made the
  // folder, and nobody else may even enter it.
  const std::optional<FileStatus> ownStatus = host.Status(own);
  const bool trusted = ownStatus && ownStatus->owner == host.UserId() && (ownStatus->mode & 0077) == 0 &&
                       TrustFolder(subject, own);
  return {trusted ? own : host.RunDirectory(), named};
}

std::string TempFolderSetAsideLine(const TempFolderChoice& choice) {
  return "Temp folder [" + choice.setAside + "] can be written by others; using [" +
         choice.folder + "]";
}

void InitInterfaceAccess() {
  SharedState& state = Shared();
  const TempFolderChoice choice = ChooseTempFolder();
  state.InterfaceTempDir = choice.folder;
  if (!state.InterfaceLogOn) return;
  if (!choice.setAside.empty())
    IgnoreBestEffort(WriteLog("CFP_use.log", TempFolderSetAsideLine(choice)), kModuleLogLine);
  // "Innitialized" is the family's own spelling; other programs match it.
  IgnoreBestEffort(WriteLog("CFP_use.log", "Innitialized interface file access with tempdir [" +
                                                state.InterfaceTempDir + "]"),
                   kModuleLogLine);
  IgnoreBestEffort(WriteLog("CFP_use.log", "   "), kModuleLogLine);
}

Result WriteDatabankLog(const std::string& message) {
  const std::string line = LogLine(message);
  return AppendTo(InRunDirectory("Database_IO.log"), std::array<std::string_view, 2>{line, kLineEnd});
}

void ModuleLog(ModuleLogName log, const std::string& message) {
  const SharedState& state = Shared();
  switch (log) {
    case ModuleLogName::Databank:
      if (state.DatabankLogOn) IgnoreBestEffort(WriteDatabankLog(message), kModuleLogLine);
      break;
    case ModuleLogName::Interface:
      if (state.InterfaceLogOn) IgnoreBestEffort(WriteLog("CFP_use.log", message), kModuleLogLine);
      break;
    case ModuleLogName::Status:
      if (state.StatusLogOn) IgnoreBestEffort(WriteLog("STATUS.log", message), kModuleLogLine);
      break;
    case ModuleLogName::Console:
      if (state.ConsoleLogOn) IgnoreBestEffort(WriteLog("Console_use.log", message), kModuleLogLine);
      break;
  }
}

bool ModuleLogOn(ModuleLogName log) {
  const SharedState& state = Shared();
  switch (log) {
    case ModuleLogName::Databank:
      return state.DatabankLogOn;
    case ModuleLogName::Interface:
      return state.InterfaceLogOn;
    case ModuleLogName::Status:
      return state.StatusLogOn;
    case ModuleLogName::Console:
      return state.ConsoleLogOn;
  }
  return false;
}

void ModuleLogLines(ModuleLogName log, const std::vector<std::string>& lines) {
  if (!lines.empty() && ModuleLogOn(log)) ModuleLogPieces(log, LinePieces(lines));
}

void ModuleLogPieces(ModuleLogName log, std::span<const std::string_view> pieces) {
  if (!ModuleLogOn(log)) return;
  switch (log) {
    case ModuleLogName::Databank:
      IgnoreBestEffort(AppendTo(InRunDirectory("Database_IO.log"), pieces), kModuleLogLine);
      break;
    case ModuleLogName::Interface:
      IgnoreBestEffort(WriteLogPieces("CFP_use.log", pieces), kModuleLogLine);
      break;
    case ModuleLogName::Status:
      IgnoreBestEffort(WriteLogPieces("STATUS.log", pieces), kModuleLogLine);
      break;
    case ModuleLogName::Console:
      IgnoreBestEffort(WriteLogPieces("Console_use.log", pieces), kModuleLogLine);
      break;
  }
}

void RotateLog(const std::string& path) {
  Host& host = CurrentHost();
  IgnoreBestEffort(host.Delete(path + ".x"), "there may be no earlier copy");
  IgnoreBestEffort(host.Rename(path, path + ".x"), "there may be no log yet");
}

void ResetDatabankLog(bool keep) { ResetLog("Database_IO.log", keep, Shared().DatabankLogOn); }
void ResetInterfaceLog(bool keep) { ResetLog("CFP_use.log", keep, Shared().InterfaceLogOn); }
void ResetStatusLog(bool keep) { ResetLog("STATUS.log", keep, Shared().StatusLogOn); }
void ResetConsoleLog(bool keep) { ResetLog("Console_use.log", keep, Shared().ConsoleLogOn); }

SharedState& Shared() {
  static SharedState state;
  return state;
}

void ResetSharedState() { Shared() = SharedState{}; }

}  // namespace nuvik
