#include "data/databank_files.h"

#include <optional>

#include "host/host.h"

namespace nuvik {

namespace {

constexpr std::size_t kBlockSize = 64 * 1024;  // one read of the host's buffer

bool HoldsWildcard(const std::string& path) {
  const std::size_t slash = path.find_last_of('\\');
  const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
  return path.find_first_of("*?", start) != std::string::npos;
}

}  // namespace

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
  while (host.ReadBlock(number, &block, kBlockSize)) content->append(block);
  // A read that fails before the end leaves unread bytes behind.
  const bool whole = host.AtEnd(number);
  host.Close(number);
  return whole;
}

bool DeleteFile(const std::string& path) {
  if (HoldsWildcard(path)) return false;
  return CurrentHost().Delete(path);
}

}  // namespace nuvik
