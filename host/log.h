// Log writers, the path rule of log and interface files, and log resets.
//
// One time-stamped line per call: time stamp + "| " + message + CR LF,
// written by its own open, append and close. The writers test no switch:
// each module tests its own before it calls. Log files are created 0600.
#pragma once

#include <string>

namespace nuvik {

// Appends one log line to the file the log name names: a bare name lands in
// the run directory; ".log" is added when the file name holds no ".".
void WriteLog(const std::string& logName, const std::string& message);
// Appends the line and CR LF to the file at the path (after
// ResolveInterfacePath).
void AppendLine(const std::string& path, const std::string& line);
// The full path of a log or interface file.
std::string ResolveInterfacePath(const std::string& name);
// Sets InterfaceTempDir (NUVIK, else TEMP, else TMP, else the run
// directory) and writes the start lines of "CFP_use.log".
void InitInterfaceAccess();
// Appends one log line to run directory + "\Database_IO.log".
void WriteDatabankLog(const std::string& message);

// The temp directory rule shared by the File and Data modules: NUVIK, else
// TEMP, else TMP (native values become drive texts), else the run directory.
std::string TempDirFromEnvironment();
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
