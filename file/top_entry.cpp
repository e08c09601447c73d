// ReadTopEntry and DeleteTopEntry: the consuming end of an interface file.
//
// Both lock the interface file itself (interface_lock.h) and read it under
// that one file number. The removal never moves the interface file aside: it
// copies the entries behind the top entry, in blocks, into a hidden file
// beside it (made afresh, never written through an older name), gives it the
// old file's permission bits and puts it in its place with one atomic rename, still
// holding the lock on the old file. So the interface file is never missing,
// an append (which waits for the lock and then finds the old file replaced)
// always lands in the file that stays, the temp directory may lie on any file
// system, and on any failure the interface file is left as it was. The swap
// name is still allocated and shown in the log line, as the family's logs
// have it; nothing is written under it.
#include <cstdint>
#include <cstring>
#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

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
// texts of the first `entries` entries: the lines before separator line
// number entries + 1, separator lines left out, each followed by CR LF, one
// text per entry (lines before the first separator belong to the first).
// Lines end at CR or CR LF, as the host reads them; a lone LF stays inside
// its line.
class TopEntryScanner {
 public:
  explicit TopEntryScanner(std::size_t entries = 1) : entries_(entries), texts_(1) {}

  // Looks at the next block; when separator line number entries + 1 begins
  // in it, returns the index of the byte after that line's "---": what stays
  // in the file is "---" and the bytes from there on.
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
        if (separators_ == entries_) return i + (3 - before);
        if (++separators_ > 1) texts_.emplace_back();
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

  std::string& Text() { return texts_.front(); }
  // One text for each entry met (a file without separators: one).
  std::vector<std::string>& Texts() { return texts_; }

 private:
  void EndLine() {
    if (!IsSeparatorLine(line_)) {
      texts_.back() += line_;
      texts_.back() += kLineEnd;
    }
    line_.clear();
  }

  std::size_t entries_;
  std::vector<std::string> texts_;
  std::string line_;  // the current line so far
  bool afterCR_ = false;
  std::size_t separators_ = 0;
};

struct TopEntry {
  bool read = false;  // the top entry (or entries) read whole
  std::string text;
  std::vector<std::string> texts;  // of each entry read (ReadTop with a count)
  std::string restStart;  // what was read of the entries behind it
  std::int64_t bytesRead = 0;
  std::int64_t length = 0;  // of the file, taken under the lock
};

// Reads the top entry (or the first `entries`) of the locked file `number`
// at `path`; stops at the separator line after them, so the rest of the file
// is read only by a removal that goes on from there.
TopEntry ReadTop(const std::string& path, int number, std::size_t entries = 1) {
  Host& host = CurrentHost();
  TopEntryScanner scanner(entries);
  TopEntry top;
  top.length = host.Length(path).value_or(0);
  if (top.length == 0) return top;
  std::string block;
  while (host.ReadBlock(number, &block, kFileBlockSize)) {
    top.bytesRead += static_cast<std::int64_t>(block.size());
    if (const std::optional<std::size_t> start = scanner.Feed(block)) {
      top.restStart = "---";
      top.restStart.append(block, *start);
      top.texts = std::move(scanner.Texts());
      top.text = top.texts.front();
      top.read = true;
      return top;
    }
  }
  if (top.bytesRead < top.length) return top;  // a read failed part-way
  scanner.Finish();
  top.texts = std::move(scanner.Texts());
  top.text = top.texts.front();
  top.read = true;
  return top;
}

// Copies what stands behind the top entry of r to w: the part the top
// entry's read took in already, then the blocks that follow. Fails with the
// write's reason, or as unreadable when the file could not be read to its end.
Result CopyBehindTopEntry(int r, int w, const TopEntry& top, bool* readFailed) {
  Host& host = CurrentHost();
  *readFailed = false;
  if (!top.restStart.empty())
    if (Result written = host.Write(w, top.restStart); !written) return written;
  std::int64_t bytesRead = top.bytesRead;
  std::string block;
  while (host.ReadBlock(r, &block, kFileBlockSize)) {
    bytesRead += static_cast<std::int64_t>(block.size());
    if (Result written = host.Write(w, block); !written) return written;
  }
  *readFailed = bytesRead < top.length;
  return *readFailed ? Result::Refusal("cannot be read") : Result();
}

// Logs why the top entry stays and gives the failure (`why` for the log,
// `reason` for the caller).
Result RemovalFailed(const std::string& path, const std::string& why, const Result& reason) {
  ModuleLog(ModuleLogName::Interface, "Could not delete top entry from " + path + ": " + why +
                                          "; the file is left unchanged");
  return reason.Failed() ? reason : Result::Refusal(why);
}

// Gives the new file `w` what the old file `r` had: its permission bits,
// and under root its owner (a user's queue must stay that user's to append to).
Result KeepModes(int r, int w) {
  Host& host = CurrentHost();
  const std::optional<FileStatus> old = host.OpenStatus(r);
  if (!old) return Result::Refusal("cannot be examined");
  if (host.UserId() == 0)
    if (Result owned = host.SetOwner(w, old->owner, old->group); !owned) return owned;
  return host.SetPermissions(w, old->mode);
}

// Removes the top entry that was read from the locked file r and puts the
// rest in its place before the lock is let go. Fails when the file keeps its
// top entry.
Result RemoveTop(const std::string& path, int r, const TopEntry& top) {
  Host& host = CurrentHost();
  if (!top.read) return RemovalFailed(path, "cannot read it", Result::Refusal("cannot be read"));
  // One swap name (and one log line) for each entry removed, as if each had
  // been removed on its own.
  const std::size_t removed = std::max<std::size_t>(top.texts.size(), 1);
  const std::vector<std::string> swaps =
      removed == 1 ? std::vector<std::string>{AllocateInterfaceSwap(path)}
                   : AllocateInterfaceSwaps(path, removed);
  if (swaps.empty() || swaps.front().empty())
    return RemovalFailed(path, "found no free swap name", Result());
  // The remainder goes to a file made afresh: a leftover of a removal that
  // was stopped, or a link planted at that name, is taken away first and
  // never written through.
  const std::string restPath = HiddenFileBeside(path, ".rest");
  IgnoreBestEffort(host.Remove(restPath), "what stays makes the exclusive create fail");
  OpenedFile rest;
  // Private while it fills: the old file's bits are given once it is whole.
  if (Result created = rest.CreateNew(restPath, FileAccess::Private); !created)
    return RemovalFailed(path, "cannot create " + restPath, created.During("creating " + restPath));
  const int w = rest.Number();
  // On any failure the half-made remainder goes; the file keeps its entries.
  const auto abandon = [&](const std::string& why, const Result& reason) {
    IgnoreBestEffort(rest.Close(), "the remainder is dropped");
    IgnoreBestEffort(host.Remove(restPath), "a leftover remainder is removed by the next removal");
    return RemovalFailed(path, why, reason);
  };
  bool readFailed = false;
  if (Result copied = CopyBehindTopEntry(r, w, top, &readFailed); !copied) {
    if (readFailed) return abandon("cannot read it", copied);
    return abandon("cannot write the remaining entries to " + restPath,
                   copied.During("writing " + restPath));
  }
  if (Result kept = KeepModes(r, w); !kept)
    return abandon("cannot give " + restPath + " the file's permissions",
                   kept.During("setting the permissions of " + restPath));
  // On the disk before the rename: a power cut leaves the old file or the
  // whole remainder, never an empty queue.
  if (Result synced = host.Sync(w); !synced)
    return abandon("cannot sync " + restPath, synced.During("syncing " + restPath));
  if (Result closed = rest.Close(); !closed)
    return abandon("cannot write the remaining entries to " + restPath,
                   closed.During("writing " + restPath));
  if (Result replaced = host.Replace(restPath, path); !replaced) {
    IgnoreBestEffort(host.Remove(restPath), "a leftover remainder is removed by the next removal");
    return RemovalFailed(path, "cannot put " + restPath + " in its place",
                         replaced.During("renaming " + restPath));
  }
  // The entries are gone from the file now; a folder that cannot be synced
  // only leaves open whether a power cut brings them back.
  if (Result synced = host.SyncFolderOf(path); !synced)
    ModuleLog(ModuleLogName::Interface,
              "Folder of " + path + " not synced: " + synced.Reason());
  // Removed at once, the entries share a stamp, and their lines one write.
  if (ModuleLogOn(ModuleLogName::Interface)) {
    const std::string start = LogStamp() + "Deleted top entry from " + path + "," + NumberText(r) +
                              ", swap ";
    const std::string end = "," + NumberText(w);
    std::vector<std::string> lines;
    lines.reserve(swaps.size());
    for (const std::string& swap : swaps) lines.push_back(start + swap + end);
    ModuleLogLines(ModuleLogName::Interface, lines);
  }
  return Result();
}

// A missing file: the removal leaves an empty one, as the family's programs
// expect; there is nothing to lock.
Result RemoveFromMissingFile(const std::string& path) {
  const std::string swap = AllocateInterfaceSwap(path);
  if (swap.empty()) return RemovalFailed(path, "found no free swap name", Result());
  OpenedFile file;
  if (Result created = file.Open(path, OpenMode::Append); !created)
    return RemovalFailed(path, "cannot create it", created);
  const Result closed = file.Close();
  if (!closed) return RemovalFailed(path, "cannot create it", closed);
  ModuleLog(ModuleLogName::Interface, "Deleted top entry from " + path + "," +
                                          NumberText(file.Number()) + ", swap " + swap + "," +
                                          NumberText(file.Number()));
  return Result();
}

// Reads the top entry of the locked file at `path` and logs it. Done with an
// empty text when the file holds none any more; fails when it cannot be
// opened, locked or read (said in the log).
Result ReadLockedTop(const std::string& path, const LockedInterfaceFile& file, TopEntry* top) {
  if (!file.IsOpen()) {
    if (!file.GaveUp())
      ModuleLog(ModuleLogName::Interface,
                "Could not open " + path + " to read; its entries stay in place");
    return file.Failure();
  }
  *top = ReadTop(path, file.Number());
  if (top->length == 0) return Result();  // another consumer took the last entry meanwhile
  if (!top->read) {
    ModuleLog(ModuleLogName::Interface, "Could not read " + path + "; its entries stay in place");
    return Result::Refusal("cannot be read");
  }
  if (!top->text.empty())
    ModuleLog(ModuleLogName::Interface,
              "Read (" + path + "," + NumberText(file.Number()) + "): [" + top->text + "]");
  return Result();
}

// Tested before the file is opened, so that a missing or empty file is
// passed by without a trace.
bool HasEntries(const std::string& path) {
  const std::optional<std::int64_t> length = CurrentHost().Length(path);
  return length && *length > 0;
}

}  // namespace

Result ReadTopEntry(const std::string& path, std::string* text) {
  text->clear();
  if (Trim(path).empty()) return Result();
  const std::string fullPath = ResolveInterfacePath(path);
  if (NamesAFolder(path, fullPath)) return RefuseFolder(ModuleLogName::Interface, path);
  if (!HasEntries(fullPath)) return Result();
  LockedInterfaceFile file(fullPath, OpenMode::Read);
  TopEntry top;
  Result read = ReadLockedTop(fullPath, file, &top);
  if (read) *text = std::move(top.text);
  return read;
}

std::string ReadTopEntry(const std::string& path) {
  std::string text;
  IgnoreBestEffort(ReadTopEntry(path, &text), "this form gives \"\" for an entry it cannot read");
  return text;
}

Result DeleteTopEntry(const std::string& path) {
  Host& host = CurrentHost();
  host.Randomize(host.Now().clock);
  const std::string fullPath = ResolveInterfacePath(path);
  if (NamesAFolder(path, fullPath)) return RefuseFolder(ModuleLogName::Interface, path);
  const std::optional<std::int64_t> length = host.Length(fullPath);
  if (!length) return RemoveFromMissingFile(fullPath);
  if (*length == 0) return Result();
  LockedInterfaceFile file(fullPath, OpenMode::Read);
  if (!file.IsOpen()) {
    if (file.GaveUp()) return file.Failure();
    return RemovalFailed(fullPath, "cannot open it to read", file.Failure());
  }
  const TopEntry top = ReadTop(fullPath, file.Number());
  if (top.length == 0) return Result();  // another consumer took the last entry meanwhile
  return RemoveTop(fullPath, file.Number(), top);
}

Result ReadTopEntries(const std::string& path, std::size_t count, std::vector<std::string>* texts) {
  texts->clear();
  if (Trim(path).empty() || count == 0) return Result();
  const std::string fullPath = ResolveInterfacePath(path);
  if (NamesAFolder(path, fullPath)) return RefuseFolder(ModuleLogName::Interface, path);
  if (!HasEntries(fullPath)) return Result();
  LockedInterfaceFile file(fullPath, OpenMode::Read);
  if (!file.IsOpen()) {
    if (!file.GaveUp())
      ModuleLog(ModuleLogName::Interface,
                "Could not open " + fullPath + " to read; its entries stay in place");
    return file.Failure();
  }
  TopEntry top = ReadTop(fullPath, file.Number(), count);
  if (top.length == 0) return Result();
  if (!top.read) {
    ModuleLog(ModuleLogName::Interface, "Could not read " + fullPath + "; its entries stay in place");
    return Result::Refusal("cannot be read");
  }
  for (const std::string& text : top.texts)
    if (!text.empty())
      ModuleLog(ModuleLogName::Interface,
                "Read (" + fullPath + "," + NumberText(file.Number()) + "): [" + text + "]");
  *texts = std::move(top.texts);
  return Result();
}

Result DeleteTopEntries(const std::string& path, std::size_t count) {
  if (count == 0) return Result();
  if (count == 1) return DeleteTopEntry(path);
  Host& host = CurrentHost();
  host.Randomize(host.Now().clock);
  const std::string fullPath = ResolveInterfacePath(path);
  if (NamesAFolder(path, fullPath)) return RefuseFolder(ModuleLogName::Interface, path);
  if (host.Length(fullPath).value_or(0) == 0) return Result();
  LockedInterfaceFile file(fullPath, OpenMode::Read);
  if (!file.IsOpen()) {
    if (file.GaveUp()) return file.Failure();
    return RemovalFailed(fullPath, "cannot open it to read", file.Failure());
  }
  const TopEntry top = ReadTop(fullPath, file.Number(), count);
  if (top.length == 0) return Result();
  return RemoveTop(fullPath, file.Number(), top);
}

namespace file_internal {

TakenEntry TakeTopEntry(const std::string& path) {
  TakenEntry taken;
  if (Trim(path).empty()) return taken;
  Host& host = CurrentHost();
  host.Randomize(host.Now().clock);
  const std::string fullPath = ResolveInterfacePath(path);
  if (NamesAFolder(path, fullPath)) {
    taken.result = RefuseFolder(ModuleLogName::Interface, path);
    return taken;
  }
  if (!HasEntries(fullPath)) return taken;
  LockedInterfaceFile file(fullPath, OpenMode::Read);
  TopEntry top;
  if (taken.result = ReadLockedTop(fullPath, file, &top); !taken.result || top.length == 0)
    return taken;
  // An entry without text lines is removed too: left in place it would block
  // every entry behind it. An entry that stays is not handed out: it comes
  // again with the next call, once it can be removed.
  if (taken.result = RemoveTop(fullPath, file.Number(), top); taken.result)
    taken.text = std::move(top.text);
  return taken;
}

}  // namespace file_internal

}  // namespace nuvik
