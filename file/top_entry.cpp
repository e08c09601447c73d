// ReadTopEntry and DeleteTopEntry: the consuming end of an interface file.
//
// Both hold the interface lock (interface_lock.h) while they work. The
// removal never moves the interface file aside: it copies the entries behind
// the top entry, in blocks, into a hidden file beside it and puts that file
// in its place with one atomic rename. So the interface file is never
// missing, an append (which waits for the lock) always lands in the file that
// stays, the temp directory may lie on any file system, and on any failure
// the interface file is left as it was. The swap name is still allocated and
// shown in the log line, as the family's logs have it; nothing is written
// under it.
#include <cstdint>
#include <optional>
#include <string_view>

#include "file/file.h"
#include "file/file_internal.h"
#include "file/interface_lock.h"
#include "host/host.h"
#include "host/log.h"

namespace nuvik {

using namespace file_internal;

namespace {

constexpr std::size_t kCopyBlockSize = 64 * 1024;  // one read of the host

struct TopEntry {
  bool read = false;  // the file was opened and its top entry read
  std::string text;
  int number = 0;     // file number of the read
};

// Reads the top entry of the file at the completed path, which exists and is
// not empty: the lines before the second separator line, separator lines left
// out, each followed by CR LF.
TopEntry ReadTop(const std::string& path) {
  Host& host = CurrentHost();
  TopEntry top;
  top.number = host.FreeFileNumber();
  if (!host.Open(top.number, path, OpenMode::Read)) {
    LogInterfaceUse("Could not open " + path + " to read; its entries stay in place");
    return top;
  }
  bool seen = false, failed = false;
  int lines = 0;
  std::string line;
  for (;;) {
    if (!host.ReadLine(top.number, &line)) {
      // The file is not empty: a first line that cannot be read is a failure.
      failed = lines == 0 || !host.AtEnd(top.number);
      break;
    }
    ++lines;
    if (IsSeparatorLine(line)) {
      if (seen) break;
      seen = true;
    } else {
      top.text += line;
      top.text += kLineEnd;
    }
    if (host.AtEnd(top.number)) break;
  }
  host.Close(top.number);
  if (failed) {
    LogInterfaceUse("Could not read " + path + "; its entries stay in place");
    top.text.clear();
    return top;
  }
  top.read = true;
  return top;
}

// Finds, in the bytes of an interface file fed block by block, where its
// second separator line begins: what stands before it is the top entry.
// Lines end at CR or CR LF; a lone LF stays inside its line.
class TopEntryEnd {
 public:
  // Looks at the next block; when the second separator line begins in it,
  // returns the index of the byte after that line's "---".
  std::optional<std::size_t> Feed(std::string_view block) {
    for (std::size_t i = 0; i < block.size(); ++i) {
      const char c = block[i];
      if (afterCR_) {
        afterCR_ = false;
        if (c == '\n') continue;  // the second half of a CR LF pair
      }
      if (c == '\r') {
        afterCR_ = true;
        dashes_ = 0;
        continue;
      }
      if (dashes_ < 0 || dashes_ >= 3) continue;
      if (c != '-') {
        dashes_ = -1;  // not a separator line
        continue;
      }
      if (++dashes_ < 3) continue;
      if (seen_) return i + 1;
      seen_ = true;
    }
    return std::nullopt;
  }

 private:
  int dashes_ = 0;  // leading dashes of the current line so far; -1: some other byte came first
  bool afterCR_ = false;
  bool seen_ = false;
};

enum class CopyOutcome { Copied, ReadFailed, WriteFailed };

// Copies what stands behind the top entry of r to w; `length` is the size of
// r when the removal began, so a read that ends early shows as a failure.
CopyOutcome CopyBehindTopEntry(int r, int w, std::int64_t length) {
  Host& host = CurrentHost();
  TopEntryEnd topEnd;
  bool copying = false;
  std::int64_t bytesRead = 0;
  std::string block;
  while (host.ReadBlock(r, &block, kCopyBlockSize)) {
    bytesRead += static_cast<std::int64_t>(block.size());
    std::string_view rest = block;
    if (!copying) {
      const std::optional<std::size_t> start = topEnd.Feed(block);
      if (!start) continue;
      copying = true;
      if (!host.Write(w, "---")) return CopyOutcome::WriteFailed;
      rest.remove_prefix(*start);
    }
    if (!rest.empty() && !host.Write(w, rest)) return CopyOutcome::WriteFailed;
  }
  return bytesRead < length ? CopyOutcome::ReadFailed : CopyOutcome::Copied;
}

bool RemovalFailed(const std::string& path, const std::string& why) {
  LogInterfaceUse("Could not delete top entry from " + path + ": " + why +
                  "; the file is left unchanged");
  return false;
}

// Removes the top entry of the file at the completed path; the caller holds
// the interface lock. False when the file had a top entry and kept it.
bool RemoveTop(const std::string& path) {
  Host& host = CurrentHost();
  const std::optional<std::int64_t> length = host.Length(path);
  if (length && *length == 0) return true;
  const std::string swap = AllocateInterfaceSwap(path);
  if (swap.empty()) return RemovalFailed(path, "found no free swap name");
  const int r = host.FreeFileNumber();
  if (!length) {
    // No file: the removal leaves an empty one, as the family's programs expect.
    if (host.Open(r, path, OpenMode::Append)) host.Close(r);
    LogInterfaceUse("Deleted top entry from " + path + "," + NumberText(r) + ", swap " + swap +
                    "," + NumberText(r));
    return true;
  }
  if (!host.Open(r, path, OpenMode::Read)) return RemovalFailed(path, "cannot open it to read");
  const std::string restPath = HiddenFileBeside(path, ".rest");
  const int w = host.FreeFileNumber();
  if (!host.Open(w, restPath, OpenMode::Write)) {
    host.Close(r);
    return RemovalFailed(path, "cannot create " + restPath);
  }
  const CopyOutcome outcome = CopyBehindTopEntry(r, w, *length);
  const bool closed = host.Close(w);
  host.Close(r);
  // A left-over rest file is harmless: the next removal empties it first.
  if (outcome == CopyOutcome::ReadFailed) return RemovalFailed(path, "cannot read it");
  if (outcome == CopyOutcome::WriteFailed || !closed)
    return RemovalFailed(path, "cannot write the remaining entries to " + restPath);
  if (!host.Replace(restPath, path))
    return RemovalFailed(path, "cannot put " + restPath + " in its place");
  LogInterfaceUse("Deleted top entry from " + path + "," + NumberText(r) + ", swap " + swap + "," +
                  NumberText(w));
  return true;
}

void LogRead(const std::string& path, const TopEntry& top) {
  if (!top.text.empty())
    LogInterfaceUse("Read (" + path + "," + NumberText(top.number) + "): [" + top.text + "]");
}

// Tested before the lock too, so that reading a missing file creates no lock file.
bool HasEntries(const std::string& path) {
  const std::optional<std::int64_t> length = CurrentHost().Length(path);
  return length && *length > 0;
}

}  // namespace

std::string ReadTopEntry(const std::string& path) {
  if (Trim(path).empty()) return "";
  const std::string fullPath = ResolveInterfacePath(path);
  if (!HasEntries(fullPath)) return "";
  InterfaceLock lock(fullPath);
  if (!HasEntries(fullPath)) return "";  // another consumer took the last entry meanwhile
  const TopEntry top = ReadTop(fullPath);
  LogRead(fullPath, top);
  return top.text;
}

void DeleteTopEntry(const std::string& path) {
  CurrentHost().Randomize(CurrentHost().Now().clock);
  const std::string fullPath = ResolveInterfacePath(path);
  InterfaceLock lock(fullPath);
  RemoveTop(fullPath);
}

namespace file_internal {

std::string TakeTopEntry(const std::string& path) {
  if (Trim(path).empty()) return "";
  Host& host = CurrentHost();
  host.Randomize(host.Now().clock);
  const std::string fullPath = ResolveInterfacePath(path);
  if (!HasEntries(fullPath)) return "";
  InterfaceLock lock(fullPath);
  if (!HasEntries(fullPath)) return "";  // another consumer took the last entry meanwhile
  const TopEntry top = ReadTop(fullPath);
  LogRead(fullPath, top);
  // An entry without text lines is removed too: left in place it would block
  // every entry behind it. An entry that stays is not handed out: it comes
  // again with the next call, once it can be removed.
  if (!top.read || !RemoveTop(fullPath)) return "";
  return top.text;
}

}  // namespace file_internal

}  // namespace nuvik
