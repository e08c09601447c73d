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

Result ReadInput(const std::string& appName, int appType, std::string* input) {
  input->clear();
  const std::string kind = KindWord(appType);
  const std::string key = appName + " " + kind;
  const std::string path = Query(kFileLoc, key);
  if (path.empty()) {
    return Set(kFileLoc, key, CurrentHost().RunDirectory() + "\\" + Trim(appName) + "." + kind + ".POF")
        .During("default file of " + key + " not registered");
  }
  // The registered path as it stands: a bare name is looked for in the
  // working directory here, and in the run directory when it is read.
  if (file_internal::NamesAFolder(path, path))
    return file_internal::RefuseFolder(ModuleLogName::Console, path)
        .During("input not taken from " + path);
  const std::optional<std::int64_t> length = CurrentHost().Length(path);
  if (!length || *length == 0) return Result();

  // Nothing was received when the entry could not be taken: the source
  // computer stays, and no "Recieved" line is written.
  const file_internal::TakenEntry taken = file_internal::TakeTopEntry(path);
  if (!taken.result) return taken.result.During("input not taken from " + path);
  const std::string& text = taken.text;
  std::string result;
  Result answered;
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
    answered = SendToConsole("", SourceComputer(), "User:!!").During("answer to \"!\" not sent");
    result.clear();
  }
  // "Recieved" is the family's own spelling, kept so existing readers match.
  ModuleLog(ModuleLogName::Console, "Recieved [" + result + "]");
  ModuleLog(ModuleLogName::Console, " AppName = " + appName);
  ModuleLog(ModuleLogName::Console, " AppType = " + TrimmedNumberText(appType));
  *input = std::move(result);
  return answered;
}

std::string ReadInput(const std::string& appName, int appType) {
  std::string input;
  IgnoreBestEffort(ReadInput(appName, appType, &input), "this form gives \"\" for no input");
  return input;
}

std::string& SourceComputer() {
  static std::string computer;
  return computer;
}

}  // namespace nuvik
