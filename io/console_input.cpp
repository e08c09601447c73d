// ReadInput: an application's next input, taken from the top of its
// interface or outbox file.
#include <optional>

#include "data/data.h"
#include "file/file.h"
#include "file/file_internal.h"
#include "host/host.h"
#include "host/text.h"
#include "host/log.h"
#include "io/io.h"

namespace nuvik {


namespace {

// The kind word of an application type: its FileLoc key and default file.
std::string KindWord(int appType) {
  switch (appType) {
    case 0: return "interface";
    case 1: return "outbox";
    default: return "";
  }
}

}  // namespace

std::string ReadInput(const std::string& appName, int appType) {
  const std::string kind = KindWord(appType);
  const std::string key = appName + " " + kind;
  const std::string path = Query(kFileLoc, key);
  if (path.empty()) {
    Set(kFileLoc, key, CurrentHost().RunDirectory() + "\\" + Trim(appName) + "." + kind + ".POF");
    return "";
  }
  // The registered path as it stands: a bare name is looked for in the
  // working directory here, and in the run directory when it is read.
  const std::optional<std::int64_t> length = CurrentHost().Length(path);
  if (!length || *length == 0) return "";

  const std::string text = file_internal::TakeTopEntry(path);
  std::string result;
  if (Search(text, "SET SOURCE", 1, true) > 0) {
    if (const std::optional<TextPair> split = SplitSourceHeader(text)) {
      SourceComputer() = split->First;
      result = split->Second;
    }
  } else {
    SourceComputer() = kNoComputer;
    result = text;
  }
  if (result == "!") {
    SendToConsole("", SourceComputer(), "User:!!");
    result.clear();
  }
  ModuleLog(ModuleLogName::Console, "Recieved [" + result + "]");
  ModuleLog(ModuleLogName::Console, " AppName = " + appName);
  ModuleLog(ModuleLogName::Console, " AppType = " + TrimmedNumberText(appType));
  return result;
}

std::string& SourceComputer() {
  static std::string computer;
  return computer;
}

}  // namespace nuvik
