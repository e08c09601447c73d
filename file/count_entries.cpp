// CountEntries of an interface file: how many entries wait in it.
#include <cerrno>

#include "file/file.h"
#include "file/file_internal.h"
#include "file/interface_lock.h"
#include "host/host.h"

namespace nuvik {

using namespace file_internal;

namespace {

// Counts lines that begin with "---" in a stream of blocks, as a reader
// sees lines: each ends at a CR or a CR LF pair (a lone LF stays in its line).
class SeparatorCounter {
 public:
  void Feed(std::string_view block) {
    for (const char c : block) {
      if (afterCr_) {
        afterCr_ = false;
        if (c == '\n') continue;
      }
      if (c == '\r') {
        EndLine();
        afterCr_ = true;
        continue;
      }
      if (head_.size() < 3) head_ += c;
      ++length_;
    }
  }
  // Lines before the first separator belong to the first entry, so they make
  // an entry of their own only in a file without a separator.
  std::size_t Entries() {
    EndLine();
    return separators_ > 0 ? separators_ : (textBefore_ ? 1 : 0);
  }

 private:
  void EndLine() {
    if (head_ == "---")
      ++separators_;
    else if (length_ > 0 && separators_ == 0)
      textBefore_ = true;
    head_.clear();
    length_ = 0;
  }

  std::string head_;  // the current line's first three characters
  std::size_t length_ = 0;
  std::size_t separators_ = 0;
  bool afterCr_ = false;
  bool textBefore_ = false;
};

}  // namespace

Result CountWaitingEntries(const std::string& path, std::size_t* count) {
  *count = 0;
  if (Trim(path).empty()) return Result();
  const std::string fullPath = ResolveInterfacePath(path);
  Host& host = CurrentHost();
  LockedInterfaceFile file(fullPath, OpenMode::Read);
  if (!file.IsOpen()) {
    if (file.Failure().ErrorNumber() == ENOENT) return Result();  // nothing waits
    if (file.Failure().ErrorNumber() == EISDIR) return RefuseFolder(ModuleLogName::Interface, path);
    return file.Failure();
  }
  SeparatorCounter counter;
  std::string block;
  while (host.ReadBlock(file.Number(), &block, kFileBlockSize)) counter.Feed(block);
  *count = counter.Entries();
  return Result();
}

}  // namespace nuvik
