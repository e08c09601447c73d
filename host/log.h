// Log writers, the path rule of log and interface files, and log resets.
//
// One time-stamped line per call: time stamp + "| " + message + CR LF,
// written by its own open, append and close. A caller that logs many lines
// at once (a batch of queue entries) stamps each with LogLine and appends
// them all with WriteLogLines: the same bytes, one open, append and close.
// A record too big to copy (an arrival of megabytes) is appended from its
// pieces with WriteLogPieces. The writers test no switch: each module tests
// its own before it calls (ModuleLog does both). Logs are created 0600; a
// log the user owns is set back to 0600 when it is opened, and a log
// another user owns is not written.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/result.h"

namespace nuvik {

// Appends one log line to the file the log name names: a bare name lands in
// the run directory; ".log" is added when the file name holds no ".".
Result WriteLog(const std::string& logName, const std::string& message);
// The line WriteLog would append for the message now, without its CR LF:
// LogStamp() + message, where LogStamp() is the time stamp and "| ".
std::string LogLine(const std::string& message);
std::string LogStamp();
// Appends lines made by LogLine, each with CR LF, in one write to the file
// WriteLog would write (nothing happens for none).
Result WriteLogLines(const std::string& logName, const std::vector<std::string>& lines);
// Appends the pieces, one after the other, in one write to the file WriteLog
// would write, without joining them: together they are whole lines, each
// LogStamp() + message + kLineEnd.
Result WriteLogPieces(const std::string& logName, std::span<const std::string_view> pieces);
// Appends the line and CR LF to the file at the path (after
// ResolveInterfacePath).
Result AppendLine(const std::string& path, const std::string& line);
// The full path of a log or interface file.
std::string ResolveInterfacePath(const std::string& name);
// Sets InterfaceTempDir (see ChooseTempFolder) and writes the start lines
// of "CFP_use.log". Owned by the File module; it lives here because the path
// rule above needs it.
void InitInterfaceAccess();
// Appends one log line to run directory + "\Database_IO.log".
Result WriteDatabankLog(const std::string& message);

// The four module logs, each written only while its switch is on.
enum class ModuleLogName { Databank, Interface, Status, Console };
void ModuleLog(ModuleLogName log, const std::string& message);
// Lines made by LogLine, in one write, while the log's switch is on.
void ModuleLogLines(ModuleLogName log, const std::vector<std::string>& lines);
// Pieces that together are such lines, each with CR LF, in one write, while
// the log's switch is on (see WriteLogPieces).
void ModuleLogPieces(ModuleLogName log, std::span<const std::string_view> pieces);
// Whether the module log's switch is on.
bool ModuleLogOn(ModuleLogName log);

// The temp directory shared by the File and Data modules: NUVIK, else TEMP,
// else TMP (native values become drive texts), else the run directory. A
// folder that other users can write is not used directly: the user's own
// folder "nuvik-<uid>" inside it is (made 0700, and used only while it is a
// real folder of the user's that nobody else can enter), else the run
// directory. `setAside` names the shared folder that was passed over.
struct TempFolderChoice {
  std::string folder;
  std::string setAside;
};
TempFolderChoice ChooseTempFolder();
// The line a module logs when ChooseTempFolder set a folder aside.
std::string TempFolderSetAsideLine(const TempFolderChoice& choice);
// The current time stamp of the host's clock.
std::string CurrentTimeStamp();

// Start a module's log afresh (keep: as a ".x" copy; else delete it) and
// turn its switch on.
void ResetDatabankLog(bool keep);
void ResetInterfaceLog(bool keep);
void ResetStatusLog(bool keep);
void ResetConsoleLog(bool keep);
// The rotation a keeping reset does: delete path + ".x", rename path to it.
void RotateLog(const std::string& path);

}  // namespace nuvik
