#include "data/rewrite.h"

#include "data/databank_files.h"
#include "host/host.h"
#include "host/text.h"

namespace nuvik {

namespace {

// How many times a databank that appeared during its creation is rewritten
// afresh before the rewrite is given up.
constexpr int kAttempts = 3;

enum class Step { Done, Failed, Appeared };

// A copy of the databank at the swap path, for a temp directory on another
// file system (where a second name cannot be made).
bool CopyToSwap(const std::string& path, const std::string& swap) {
  Host& host = CurrentHost();
  std::string lines;
  if (!ReadWholeFile(path, &lines)) return false;
  const int number = host.FreeFileNumber();
  if (!host.CreateNew(number, swap)) return false;
  const bool written = static_cast<bool>(host.Write(number, lines));
  if (host.Close(number) && written) return true;
  DeleteFile(swap);
  return false;
}

// Reads the old lines (a line first, the end test after it, so an empty
// file gives one empty line) and writes the kept ones to `target`.
bool CopyKeptLines(const std::string& path, int target, const LineFilter& keep, int* number) {
  Host& host = CurrentHost();
  *number = host.FreeFileNumber();
  if (!host.Open(*number, path, OpenMode::Read)) return false;
  bool whole = true;
  std::string line;
  for (;;) {
    const bool read = host.ReadLine(*number, &line);
    if (!read) {
      // Nothing read although bytes are left: the old lines cannot be had.
      if (!host.AtEnd(*number)) {
        whole = false;
        break;
      }
      line.clear();
    }
    if (keep(line) && !(host.Write(target, line) && host.Write(target, kLineEnd))) {
      whole = false;
      break;
    }
    if (!read || host.AtEnd(*number)) break;
  }
  host.Close(*number);
  return whole;
}

Step RewriteOnce(const std::string& path, const std::string& swap, const SwapLock& lock,
                 const LineFilter& keep, const std::vector<std::string>& extraLines,
                 RewriteResult& result) {
  Host& host = CurrentHost();
  result = {};
  bool found = static_cast<bool>(host.Link(path, swap));
  if (!found && IsFile(path)) {
    // A program that takes no kernel lock holds the swap path, or the temp
    // directory lies on another file system.
    if (IsFile(swap) || !CopyToSwap(path, swap)) return Step::Failed;
    found = true;
  }
  result.databankFound = found;
  if (!found && extraLines.empty()) return Step::Done;

  const std::string temp = RewriteTempPathOf(path);
  const int number = host.FreeFileNumber();
  bool written = static_cast<bool>(host.Open(number, temp, OpenMode::Write));
  if (written && found) {
    int readNumber = 0;
    written = CopyKeptLines(path, number, keep, &readNumber);
    // The numbers of the databank written and the swap read, as the log
    // knows them: the lock file holds the first when there is one.
    result.databankNumber = lock.FileNumber() != 0 ? lock.FileNumber() : number;
    result.swapNumber = lock.FileNumber() != 0 ? number : readNumber;
  }
  for (const std::string& line : extraLines)
    written = written && host.Write(number, line) && host.Write(number, kLineEnd);
  written = host.Close(number) && written;

  // Over the old databank, or where none was: never over one that appeared.
  const bool placed = written && (found ? host.Replace(temp, path) : host.Rename(temp, path));
  if (!placed) DeleteFile(temp);
  if (found) DeleteFile(swap);
  if (placed) return Step::Done;
  return !found && IsFile(path) ? Step::Appeared : Step::Failed;
}

}  // namespace

RewriteResult RewriteDatabank(const std::string& path, const std::string& swap,
                              const SwapLock& lock, const LineFilter& keep,
                              const std::vector<std::string>& extraLines) {
  RewriteResult result;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    const Step step = RewriteOnce(path, swap, lock, keep, extraLines, result);
    result.done = step == Step::Done;
    if (step != Step::Appeared) break;
  }
  return result;
}

std::string RewriteTempPathOf(const std::string& path) { return path + ".DSP.NEW"; }

}  // namespace nuvik
