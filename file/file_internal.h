// What the File module's operations share, and what the console link needs
// beyond the public ones.
#pragma once

#include <string>

#include "host/log.h"
#include "host/result.h"

namespace nuvik::file_internal {

// True for a separator line: readers look at its first three characters only.
bool IsSeparatorLine(const std::string& line);

// True when the interface name `name` (completed: `fullPath`) names a
// folder: it ends in "\", or a folder stands at the path.
bool NamesAFolder(const std::string& name, const std::string& fullPath);
// Logs "Not a file: [" + name + "]" in the module log `log` and gives the
// refusal the operations return for a folder.
Result RefuseFolder(ModuleLogName log, const std::string& name);

struct TakenEntry {
  std::string text;
  Result result;  // failed when the file could not be read or the entry not removed
};

// Reads the top entry of the interface file and removes it, holding the
// interface lock across both steps so that no other consumer can take or
// remove it in between. An entry without text lines is removed as well (it
// would block every entry behind it). The text is as ReadTopEntry gives it;
// an entry that could not be removed is not handed out ("").
TakenEntry TakeTopEntry(const std::string& path);

}  // namespace nuvik::file_internal
