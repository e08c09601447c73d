// File steps shared by the swap lock and the rewrite of databanks, each
// taken literally: a name that holds "*" or "?" names one file, not a set.
#pragma once

#include <string>

namespace nuvik {

// True when an ordinary file has exactly this path.
bool IsFile(const std::string& path);
// The whole content of the file; false when it cannot be opened or read.
bool ReadWholeFile(const std::string& path, std::string* content);
// Removes the one file at the path. A name with wildcards is left alone (the
// host would remove every file it matches), and false is returned.
bool DeleteFile(const std::string& path);

}  // namespace nuvik
