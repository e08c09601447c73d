// The rewrite of a databank, made sound: the new databank is written beside
// the old one (in its own folder, so the rename stays on one file system)
// and put in its place by one atomic rename. A reader sees the old or the
// new databank, whole; a process stopped at any instant leaves a complete
// databank. While the rewrite runs, the databank swap file holds the old
// lines (a second name for the old databank, or a copy of it when the temp
// directory lies on another file system).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "data/swap_lock.h"

namespace nuvik {

// Decides for one old line, as read, whether the new databank keeps it.
using LineFilter = std::function<bool(const std::string& line)>;

struct RewriteResult {
  bool done = false;           // the new databank is in place, or there was nothing to write
  bool databankFound = false;  // an old databank was there and was read
  // The file numbers the log lines show for the databank and the swap.
  int databankNumber = 0;
  int swapNumber = 0;
};

// Rewrites the databank at `path` while `lock` is held: the old lines that
// `keep` accepts, in their order, then `extraLines`. A missing databank is
// created only when there are extra lines, and never over a file that
// appeared meanwhile. On failure nothing changes and the old databank stays.
RewriteResult RewriteDatabank(const std::string& path, const std::string& swap,
                              const SwapLock& lock, const LineFilter& keep,
                              const std::vector<std::string>& extraLines);

// The file beside the databank into which its new lines are written.
std::string RewriteTempPathOf(const std::string& path);

}  // namespace nuvik
