/*
 * Shares the File module's process-wide flag, its separator-line test and its folder test, which
 * operations run before refusing a folder with a logged line.
 */
#include "file/file.h"
#include "file/file_internal.h"
#include "host/host.h"

namespace nuvik {

bool& InterfaceFileAbsent() {
  static bool absent = false;
  return absent;
}

namespace file_internal {

// A line shorter than three characters never matches, since the compared part is then shorter than
// "---".
bool IsSeparatorLine(const std::string& line) { return line.compare(0, 3, "---") == 0; }

bool NamesAFolder(const std::string& name, const std::string& fullPath) {
  // A trailing backslash counts as a folder without asking the host, even when nothing stands
  // there.
  if (name.ends_with('\\')) return true;
  const std::optional<FileStatus> status = CurrentHost().Status(fullPath);
  return status && status->directory;
}

Result RefuseFolder(ModuleLogName log, const std::string& name) {
  ModuleLog(log, "Not a file: [" + name + "]");
  return Result::Refusal("names a folder");
}

}  // namespace file_internal

}  // namespace nuvik
