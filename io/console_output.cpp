// SendToConsole and SendControlCommand: console messages appended to the
// console application's input file.
#include "data/data.h"
#include "file/file.h"
#include "host/text.h"
#include "host/log.h"
#include "io/io.h"

namespace nuvik {


namespace {

// The key in FileLoc under which the console application registers its input file.
constexpr const char* kConsoleInputKey = "NUVIKC PO Input";

// Maps command numbers 1 to 9 to "Shell:" lines: 1, 5, 6, 7 and 9 append the parameter and 8 names
// the application. For example, 6 with "PC2" gives "Shell: Remove,PC2". Any other number gives "",
// and SendControlCommand still sends that as "DO " with no text.
std::string ControlCommandText(const std::string& appName, int command,
                               const std::string& parameter) {
  switch (command) {
    case 1: return "Shell: IP," + parameter;
    case 2: return "Shell: Please synchronize";
    case 3: return "Shell: Send ID";
    case 4: return "Shell: Send ID List";
    case 5: return "Shell: ID," + parameter;
    case 6: return "Shell: Remove," + parameter;
    case 7: return "Shell: Status," + parameter;
    case 8: return "Shell: Return, " + appName + ": Echo reply";
    case 9: return "Shell: NUVIK Plug," + parameter;
    default: return "";
  }
}

}  // namespace

// An empty source becomes kNoComputer before AddSourceHeader wraps the line. The message is
// appended with WriteEntry to whatever path FileLoc holds under the console's key.
Result SendToConsole(const std::string& sourceComputer, const std::string& toComputer,
                     const std::string& text) {
  const std::string source = sourceComputer.empty() ? std::string(kNoComputer) : sourceComputer;
  const std::string path = Query(kFileLoc, kConsoleInputKey);
  // With no target, or kNoComputer, the console runs the text itself. Otherwise it is forwarded:
  // to "PC2" with "Hi" gives "SENDTO [PC2] Hi".
  const std::string line = toComputer.empty() || toComputer == kNoComputer
                               ? "DO " + text
                               : "SENDTO [" + toComputer + "] " + text;
  const std::string message = AddSourceHeader(source, line);
  const Result written = WriteEntry(path, message);
  // These lines are logged whether or not the write took; a failure reaches the caller only
  // through the returned Result.
  ModuleLog(ModuleLogName::Console, "Sent [" + message + "] to [" + path + "]");
  ModuleLog(ModuleLogName::Console, " SourceComputer = " + source);
  ModuleLog(ModuleLogName::Console, " ToComputer = " + toComputer);
  ModuleLog(ModuleLogName::Console, " Text = " + text);
  return written.During("writing " + path);
}

Result SendControlCommand(const std::string& appName, const std::string& sourceComputer,
                          int command, const std::string& parameter) {
  const std::string text = ControlCommandText(appName, command, parameter);
  // The command always goes to kNoComputer, so its line always starts "DO Shell:".
  const Result sent = SendToConsole(sourceComputer, kNoComputer, text);
  ModuleLog(ModuleLogName::Console, "Converted control command; output = [" + text + "]");
  ModuleLog(ModuleLogName::Console, "AppName = " + appName);
  ModuleLog(ModuleLogName::Console, "SourceComputer = " +
                (Trim(sourceComputer).empty() ? std::string(kNoComputer) : sourceComputer));
  ModuleLog(ModuleLogName::Console, "Command = " + TrimmedNumberText(command));
  ModuleLog(ModuleLogName::Console, "Parameter = " + parameter);
  return sent;
}

}  // namespace nuvik
