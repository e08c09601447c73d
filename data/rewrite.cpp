#include "data/rewrite.h"

#include <cerrno>
#include <optional>

#include "data/databank_files.h"
#include "host/host.h"
#include "host/log.h"
#include "host/text.h"

namespace nuvik {

namespace {

// How many times a rewrite starts afresh when another program took the swap
// path, or a databank appeared while it was created, before it gives up.
constexpr int kAttempts = 3;

enum class Step { Done, Failed, SwapTaken, Appeared };

// A copy of the databank at the swap path, for a temp directory on another
// file system (where a second name cannot be made). Only the databank's
// own readers may read it while it exists.
Result CopyToSwap(const std::string& path, const std::string& swap, std::uint32_t mode) {
  Host& host = CurrentHost();
  std::string lines;
  if (Result read = ReadWholeFile(path, &lines); !read) return read;
  OpenedFile file;
  if (Result created = file.CreateNew(swap, FileAccess::Private); !created)
    return created.During("creating " + swap);
  Result written = host.SetPermissions(file.Number(), mode);
  if (written) written = host.Write(file.Number(), lines);
  const Result closed = file.Close();
  if (written) written = closed;
  if (written) return written;
  IgnoreBestEffort(DeleteFile(swap), "a stale swap copy is cleared by the next wait");
  return written.During("writing " + swap);
}

// Reads the old lines (an empty file gives one empty line) and writes the
// kept ones to `target`. Old lines that cannot all be read are not
// rewritten at all.
Result CopyKeptLines(const std::string& path, int target, const std::string& targetPath,
                     const LineFilter& keep, int* number, bool* abandoned) {
  std::string old;
  if (Result read = ReadWholeFile(path, &old, number); !read) return read;
  std::string kept;
  kept.reserve(old.size() + kLineEnd.size());
  const auto copy = [&](std::string_view line) {
    const LineVerdict verdict = keep(line);
    if (verdict == LineVerdict::Keep) kept.append(line).append(kLineEnd);
    *abandoned = verdict == LineVerdict::Abandon;
    return !*abandoned;
  };
  if (ForEachLine(old, copy) && old.empty()) copy({});
  if (*abandoned) return Result();
  return CurrentHost().Write(target, kept).During("writing " + targetPath);
}

// Writes the new databank beside the old one and puts it in place.
Step WriteAndPlace(const std::string& path, const std::optional<FileStatus>& old,
                   const LineFilter& keep, const std::vector<std::string>& extraLines,
                   RewriteResult& result) {
  Host& host = CurrentHost();
  const std::string temp = RewriteTempPathOf(path);
  // What a killed rewrite left there, perhaps a second name of the databank
  // itself, is never written through.
  // (What cannot be removed makes the exclusive create below fail.)
  if (host.LinkStatus(temp))
    IgnoreBestEffort(DeleteFile(temp), "what stays makes the exclusive create fail");
  OpenedFile file;
  // Private until the old file's permission bits are given to it.
  Result written = file.CreateNew(temp, FileAccess::Private);
  if (!written) {
    result.outcome = written.During("creating " + temp);
    return Step::Failed;
  }
  if (old) {
    // Under root, another user's databank stays theirs.
    if (host.UserId() == 0 && (old->owner != 0 || old->group != host.GroupId()))
      written = host.SetOwner(file.Number(), old->owner, old->group);
    if (written) written = host.SetPermissions(file.Number(), old->mode);
    if (!written) written = written.During("giving " + temp + " the owner and modes of " + path);
  }
  if (written && old) {
    int readNumber = 0;
    written = CopyKeptLines(path, file.Number(), temp, keep, &readNumber, &result.abandoned);
    result.databankNumber = file.Number();
    result.swapNumber = readNumber;
    if (result.abandoned) {
      IgnoreBestEffort(file.Close(), "the abandoned new databank goes next");
      IgnoreBestEffort(DeleteFile(temp), "a leftover new databank is removed before the next rewrite");
      return Step::Done;
    }
  }
  for (const std::string& line : extraLines) {
    if (!written) break;
    written = host.Write(file.Number(), line);
    if (written) written = host.Write(file.Number(), kLineEnd);
    if (!written) written = written.During("writing " + temp);
  }
  // On the disk before the rename, so that a power cut leaves the old
  // databank or the whole new one.
  if (written) written = host.Sync(file.Number()).During("syncing " + temp);
  if (const Result closed = file.Close(); written && !closed) written = closed.During("writing " + temp);
  // Over the old databank, or where none was: never over one that appeared.
  if (written) {
    written = old ? host.Replace(temp, path) : host.Rename(temp, path);
    if (!written) written = written.During("putting " + temp + " in place");
  }
  if (written) {
    // The new databank is in place and read from now on; a folder that
    // cannot be synced only leaves open which of the two a power cut keeps.
    if (Result synced = host.SyncFolderOf(path); !synced)
      ModuleLog(ModuleLogName::Databank,
                "!!! Folder of [" + path + "] not synced: " + synced.Reason());
    return Step::Done;
  }
  IgnoreBestEffort(DeleteFile(temp), "a leftover new databank is removed before the next rewrite");
  if (!old && host.LinkStatus(path)) return Step::Appeared;
  result.outcome = written;
  return Step::Failed;
}

Step RewriteOnce(const std::string& path, const std::string& swap, const LineFilter& keep,
                 const std::vector<std::string>& extraLines, RewriteResult& result) {
  Host& host = CurrentHost();
  result = {};
  const std::optional<FileStatus> old = host.LinkStatus(path);
  if (old && !old->regular) {
    result.outcome = Result::Refusal(old->symlink ? path + " is a symbolic link"
                                                  : path + " is not a regular file");
    return Step::Failed;
  }
  result.databankFound = old.has_value();
  if (!old && extraLines.empty()) return Step::Done;

  if (old) {
    Result taken = host.Link(path, swap);
    if (!taken && taken.ErrorNumber() != EEXIST && host.LinkStatus(path))
      taken = CopyToSwap(path, swap, old->mode);
    // Another program took the swap path, or moved the databank to it, after
    // the wait: wait for it again.
    if (!taken && (taken.ErrorNumber() == EEXIST || !host.LinkStatus(path)))
      return Step::SwapTaken;
    if (!taken) {
      result.outcome = taken;
      return Step::Failed;
    }
  }
  const Step step = WriteAndPlace(path, old, keep, extraLines, result);
  if (old) {
    if (Result removed = DeleteFile(swap); !removed)
      ModuleLog(ModuleLogName::Databank,
                "!!! Swap [" + swap + "] not removed: " + removed.Reason());
  }
  return step;
}

}  // namespace

RewriteResult RewriteDatabank(const std::string& path, const std::string& swap, SwapLock& lock,
                              const LineFilter& keep, const std::vector<std::string>& extraLines) {
  RewriteResult result;
  for (int attempt = 1;; ++attempt) {
    const Step step = RewriteOnce(path, swap, keep, extraLines, result);
    if (step == Step::Done || step == Step::Failed) return result;
    if (attempt == kAttempts) {
      result.outcome = Result::Refusal(step == Step::SwapTaken
                                           ? "another program kept taking the swap " + swap
                                           : "the databank kept appearing while it was created");
      return result;
    }
    if (step == Step::SwapTaken) {
      if (Result waited = lock.WaitForFreeSwap(); !waited) {
        result.outcome = waited;
        return result;
      }
    }
  }
}

std::string RewriteTempPathOf(const std::string& path) { return path + ".DSP.NEW"; }

}  // namespace nuvik
