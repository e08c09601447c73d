// ReadTopEntry and DeleteTopEntry: the consuming end of an interface file.
//
// Both lock the interface file itself (interface_lock.h) and read it under
// that one file number. The removal never moves the interface file aside: it
// copies the entries behind the top entry, in blocks, into a hidden file
// beside it and puts that file in its place with one atomic rename, still
// holding the lock on the old file. So the interface file is never missing,
// an append (which waits for the lock and then finds the old file replaced)
// always lands in the file that stays, the temp directory may lie on any file
// system, and on any failure the interface file is left as it was. The swap
// name is still allocated and shown in the log line, as the family's logs
// have it; nothing is written under it.
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

#include "file/file.h"
#include "file/file_internal.h"
#include "file/interface_lock.h"
#include "host/host.h"
#include "host/log.h"
#include "host/paths.h"

namespace nuvik {

using namespace file_internal;

namespace {


// Takes in the bytes of an interface file block by block and collects the
// top entry's text: the lines before the second separator line, separator
// lines left out, each followed by CR LF. Lines end at CR or CR LF, as the
// host reads them; a lone LF stays inside its line.
class TopEntryScanner {
 public:
  // Looks at the next block; when the second separator line begins in it,
  // returns the index of the byte after that line's "---": what stays in
  // the file is "---" and the bytes from there on.
  std::optional<std::size_t> Feed(std::string_view block) {
    std::size_t i = 0;
    while (i < block.size()) {
      if (afterCR_) {
        afterCR_ = false;
        if (block[i] == '\n') {  // the second half of a CR LF pair
          ++i;
          continue;
        }
      }
      const void* cr = std::memchr(block.data() + i, '\r', block.size() - i);
      const std::size_t end =
          cr ? static_cast<std::size_t>(static_cast<const char*>(cr) - block.data()) : block.size();
      const std::size_t before = line_.size();
      line_.append(block.substr(i, end - i));
      if (before < 3 && IsSeparatorLine(line_)) {
        if (seen_) return i + (3 - before);
        seen_ = true;
      }
      i = end;
      if (cr) {
        EndLine();
        afterCR_ = true;
        ++i;
      }
    }
    return std::nullopt;
  }

  // At the end of the file: a last line without a line end counts too.
  void Finish() {
    if (!line_.empty()) EndLine();
  }

  std::string& Text() { return text_; }

 private:
  void EndLine() {
    if (!IsSeparatorLine(line_)) {
      text_ += line_;
      text_ += kLineEnd;
    }
    line_.clear();
  }

  std::string text_;
  std::string line_;  // the current line so far
  bool afterCR_ = false;
  bool seen_ = false;
};

struct TopEntry {
  bool read = false;  // the top entry was read whole
  std::string text;
  std::string restStart;  // what was read of the entries behind it
  std::int64_t bytesRead = 0;
  std::int64_t length = 0;  // of the file, taken under the lock
};

// Reads the top entry of the locked file `number` at `path`; stops at the
// second separator line, so the rest of the file is read only by a removal
// that goes on from there.
TopEntry ReadTop(const std::string& path, int number) {
  Host& host = CurrentHost();
  TopEntryScanner scanner;
  TopEntry top;
  top.length = host.Length(path).value_or(0);
  if (top.length == 0) return top;
  std::string block;
  while (host.ReadBlock(number, &block, kFileBlockSize)) {
    top.bytesRead += static_cast<std::int64_t>(block.size());
    if (const std::optional<std::size_t> start = scanner.Feed(block)) {
      top.restStart = "---";
      top.restStart.append(block, *start);
      top.text = std::move(scanner.Text());
      top.read = true;
      return top;
    }
  }
  if (top.bytesRead < top.length) return top;  // a read failed part-way
  scanner.Finish();
  top.text = std::move(scanner.Text());
  top.read = true;
  return top;
}

enum class CopyOutcome { Copied, ReadFailed, WriteFailed };

// Copies what stands behind the top entry of r to w: the part the top
// entry's read took in already, then the blocks that follow.
CopyOutcome CopyBehindTopEntry(int r, int w, const TopEntry& top) {
  Host& host = CurrentHost();
  if (!top.restStart.empty() && !host.Write(w, top.restStart)) return CopyOutcome::WriteFailed;
  std::int64_t bytesRead = top.bytesRead;
  std::string block;
  while (host.ReadBlock(r, &block, kFileBlockSize)) {
    bytesRead += static_cast<std::int64_t>(block.size());
    if (!host.Write(w, block)) return CopyOutcome::WriteFailed;
  }
  return bytesRead < top.length ? CopyOutcome::ReadFailed : CopyOutcome::Copied;
}

bool RemovalFailed(const std::string& path, const std::string& why) {
  ModuleLog(ModuleLogName::Interface, "Could not delete top entry from " + path + ": " + why +
                  "; the file is left unchanged");
  return false;
}

// Removes the top entry that was read from the locked file r and puts the
// rest in its place before the lock is let go. False when the file keeps its
// top entry.
bool RemoveTop(const std::string& path, int r, const TopEntry& top) {
  Host& host = CurrentHost();
  if (!top.read) return RemovalFailed(path, "cannot read it");
  const std::string swap = AllocateInterfaceSwap(path);
  if (swap.empty()) return RemovalFailed(path, "found no free swap name");
  const std::string restPath = HiddenFileBeside(path, ".rest");
  const int w = host.FreeFileNumber();
  if (!host.Open(w, restPath, OpenMode::Write))
    return RemovalFailed(path, "cannot create " + restPath);
  const CopyOutcome outcome = CopyBehindTopEntry(r, w, top);
  const bool closed = static_cast<bool>(host.Close(w));
  // A left-over rest file is harmless: the next removal empties it first.
  if (outcome == CopyOutcome::ReadFailed) return RemovalFailed(path, "cannot read it");
  if (outcome == CopyOutcome::WriteFailed || !closed)
    return RemovalFailed(path, "cannot write the remaining entries to " + restPath);
  if (!host.Replace(restPath, path))
    return RemovalFailed(path, "cannot put " + restPath + " in its place");
  ModuleLog(ModuleLogName::Interface, "Deleted top entry from " + path + "," + NumberText(r) + ", swap " + swap + "," +
                  NumberText(w));
  return true;
}

// A missing file: the removal leaves an empty one, as the family's programs
// expect; there is nothing to lock.
void RemoveFromMissingFile(const std::string& path) {
  Host& host = CurrentHost();
  const std::string swap = AllocateInterfaceSwap(path);
  if (swap.empty()) {
    RemovalFailed(path, "found no free swap name");
    return;
  }
  const int number = host.FreeFileNumber();
  if (host.Open(number, path, OpenMode::Append)) host.Close(number);
  ModuleLog(ModuleLogName::Interface, "Deleted top entry from " + path + "," + NumberText(number) + ", swap " + swap +
                  "," + NumberText(number));
}

// Reads the top entry of the locked file at `path` and logs it; false when
// the file holds none any more, or cannot be opened or read (said in the log).
bool ReadLockedTop(const std::string& path, const LockedInterfaceFile& file, TopEntry* top) {
  if (!file.IsOpen()) {
    ModuleLog(ModuleLogName::Interface, "Could not open " + path + " to read; its entries stay in place");
    return false;
  }
  *top = ReadTop(path, file.Number());
  if (top->length == 0) return false;  // another consumer took the last entry meanwhile
  if (!top->read) {
    ModuleLog(ModuleLogName::Interface, "Could not read " + path + "; its entries stay in place");
    return false;
  }
  if (!top->text.empty())
    ModuleLog(ModuleLogName::Interface, "Read (" + path + "," + NumberText(file.Number()) + "): [" + top->text + "]");
  return true;
}

// Tested before the file is opened, so that a missing or empty file is
// passed by without a trace.
bool HasEntries(const std::string& path) {
  const std::optional<std::int64_t> length = CurrentHost().Length(path);
  return length && *length > 0;
}

}  // namespace

std::string ReadTopEntry(const std::string& path) {
  if (Trim(path).empty()) return "";
  const std::string fullPath = ResolveInterfacePath(path);
  if (!HasEntries(fullPath)) return "";
  LockedInterfaceFile file(fullPath, OpenMode::Read);
  TopEntry top;
  return ReadLockedTop(fullPath, file, &top) ? top.text : "";
}

void DeleteTopEntry(const std::string& path) {
  Host& host = CurrentHost();
  host.Randomize(host.Now().clock);
  const std::string fullPath = ResolveInterfacePath(path);
  const std::optional<std::int64_t> length = host.Length(fullPath);
  if (!length) {
    RemoveFromMissingFile(fullPath);
    return;
  }
  if (*length == 0) return;
  LockedInterfaceFile file(fullPath, OpenMode::Read);
  if (!file.IsOpen()) {
    RemovalFailed(fullPath, "cannot open it to read");
    return;
  }
  const TopEntry top = ReadTop(fullPath, file.Number());
  if (top.length == 0) return;  // another consumer took the last entry meanwhile
  RemoveTop(fullPath, file.Number(), top);
}

namespace file_internal {

std::string TakeTopEntry(const std::string& path) {
  if (Trim(path).empty()) return "";
  Host& host = CurrentHost();
  host.Randomize(host.Now().clock);
  const std::string fullPath = ResolveInterfacePath(path);
  if (!HasEntries(fullPath)) return "";
  LockedInterfaceFile file(fullPath, OpenMode::Read);
  TopEntry top;
  if (!ReadLockedTop(fullPath, file, &top)) return "";
  // An entry without text lines is removed too: left in place it would block
  // every entry behind it. An entry that stays is not handed out: it comes
  // again with the next call, once it can be removed.
  if (!RemoveTop(fullPath, file.Number(), top)) return "";
  return top.text;
}

}  // namespace file_internal

}  // namespace nuvik
