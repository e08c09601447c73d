/*
 * Carries out the plain file steps that the databank code shares, each through CurrentHost().
 */
#include "data/databank_files.h"

#include <cerrno>
#include <optional>

#include "host/host.h"
#include "host/paths.h"

namespace nuvik {

bool IsFile(const std::string& path) {
  const std::optional<FileStatus> status = CurrentHost().Status(path);
  return status && status->regular;
}

Result ReadWholeFile(const std::string& path, std::string* content, int* fileNumber) {
  content->clear();
  OpenedFile file;
  // The number is handed out before Open is tried, so the caller gets it whether or not opening
  // succeeds.
  if (fileNumber) *fileNumber = file.Number();
  if (Result opened = file.Open(path, OpenMode::Read); !opened) return opened.During("reading " + path);
  // A read that fails before the end leaves unread bytes behind.
  if (!CurrentHost().ReadRest(file.Number(), content)) return Result::Failure(EIO).During("reading " + path);
  return Result();
}

Result DeleteFile(const std::string& path) {
  // A wildcard path is refused before the host is asked, so no file at all is deleted.
  if (HoldsWildcard(path)) return Result::Refusal(path + " holds a wildcard and would name other files");
  return CurrentHost().Delete(path);
}

}  // namespace nuvik
