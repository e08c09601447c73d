// File steps shared by the swap lock and the rewrite of databanks, each
// taken literally: a name that holds "*" or "?" names one file, not a set.
#pragma once

#include <string>

#include "host/result.h"

namespace nuvik {

// True when an ordinary file has exactly this path.
bool IsFile(const std::string& path);
// The whole content of the file; fails when it cannot be opened or read to
// its end (then `content` holds what was read before). `fileNumber`, when
// given, receives the file number the read took.
Result ReadWholeFile(const std::string& path, std::string* content, int* fileNumber = nullptr);
// Removes the one file at the path. A name with wildcards is left alone (the
// host would remove every file it matches), and the call fails.
Result DeleteFile(const std::string& path);

}  // namespace nuvik
