// The rewrite of a databank, made sound: the new databank is written beside
// the old one (in its own folder, so the rename stays on one file system)
// and put in its place by one atomic rename. A reader sees the old or the
// new databank, whole; a process stopped at any instant leaves a complete
// databank. While the rewrite runs, the databank swap file holds the old
// lines (a second name for the old databank, or a copy of it when the temp
// directory lies on another file system).
//
// Files are never written through another name: the new databank is
// created fresh and exclusively (a leftover of a killed rewrite at its path,
// which may be a second name of the databank itself, is removed first), so
// a link planted there is never followed. The new file keeps the old one's
// permission bits, and under root its owner and group; a swap copy gets the
// databank's permission bits.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "data/swap_lock.h"
#include "host/result.h"

namespace nuvik {

// What the new databank does with one old line, as read; Abandon: the old
// lines show that the rewrite is not wanted after all (nothing changes).
enum class LineVerdict { Keep, Drop, Abandon };
using LineFilter = std::function<LineVerdict(std::string_view line)>;

struct RewriteResult {
  // Done: the new databank is in place, there was nothing to write, or the
  // filter abandoned the rewrite. Else why the databank kept its lines.
  Result outcome;
  bool abandoned = false;
  bool databankFound = false;  // an old databank was there and was read
  // The file numbers the log lines show for the databank and the swap.
  int databankNumber = 0;
  int swapNumber = 0;
};

// Rewrites the databank at `path` while `lock` is held: the old lines that
// `keep` keeps, in their order, then `extraLines`. A missing databank is
// created only when there are extra lines, and never over a file that
// appeared meanwhile. On failure nothing changes and the old databank stays.
RewriteResult RewriteDatabank(const std::string& path, const std::string& swap, SwapLock& lock,
                              const LineFilter& keep, const std::vector<std::string>& extraLines);

// The file beside the databank into which its new lines are written.
std::string RewriteTempPathOf(const std::string& path);

// --- rules shared by the writing operations (write.cpp) ---

// A CR ends a line when the databank is read back: a key or value holding
// one would become two lines, the second a property nobody set.
bool HoldsCR(const std::string& text);
// Logs that nothing was written because of a CR; the caller's failure.
Result RefuseCR(const std::string& databank);

// Refuses a databank name that names a folder (it ends in a separator, or
// a folder stands at its path): logs "Not a file: [" + name + "]".
Result RefuseFolder(const std::string& databank);
// Logs that the databank keeps its lines, and why; the caller's failure.
Result NotRewritten(const std::string& databank, const Result& why);
// Takes the databank's lock for a sequence of reads and rewrites (a serial
// list's read-decide-write) without a line of its own unless it waits; the
// rewrites inside take it again without waiting. Nothing is taken for a
// blank name (whose writes do nothing).
Result HoldDatabank(const std::string& databank, SwapLock& lock);
// The removal that Query runs for a property it found empty: RemoveEntry,
// but only when, read under the lock, the property is still empty.
Result RemoveEmptyProperty(const std::string& databank, const std::string& key);

}  // namespace nuvik
