#include "data/databank_files.h"

#include <optional>

#include "host/host.h"
#include "host/paths.h"

namespace nuvik {

bool IsFile(const std::string& path) {
  const std::optional<FileStatus> status = CurrentHost().Status(path);
  return status && status->regular;
}

bool ReadWholeFile(const std::string& path, std::string* content) {
  Host& host = CurrentHost();
  content->clear();
  const int number = host.FreeFileNumber();
  if (!host.Open(number, path, OpenMode::Read)) return false;
  std::string block;
  while (host.ReadBlock(number, &block, kFileBlockSize)) content->append(block);
  // A read that fails before the end leaves unread bytes behind.
  const bool whole = host.AtEnd(number);
  host.Close(number);
  return whole;
}

bool DeleteFile(const std::string& path) {
  if (HoldsWildcard(path)) return false;
  return static_cast<bool>(CurrentHost().Delete(path));
}

}  // namespace nuvik
