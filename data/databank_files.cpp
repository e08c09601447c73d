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

Result ReadWholeFile(const std::string& path, std::string* content) {
  Host& host = CurrentHost();
  content->clear();
  OpenedFile file;
  if (Result opened = file.Open(path, OpenMode::Read); !opened) return opened.During("reading " + path);
  std::string block;
  while (host.ReadBlock(file.Number(), &block, kFileBlockSize)) content->append(block);
  // A read that fails before the end leaves unread bytes behind.
  if (!host.AtEnd(file.Number())) return Result::Failure(EIO).During("reading " + path);
  return Result();
}

Result DeleteFile(const std::string& path) {
  if (HoldsWildcard(path)) return Result::Refusal(path + " holds a wildcard and would name other files");
  return CurrentHost().Delete(path);
}

}  // namespace nuvik
