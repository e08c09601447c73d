// What the File module's operations share, and the one operation the console
// link needs beyond the public ones.
#pragma once

#include <string>

namespace nuvik::file_internal {

// True for a separator line: readers look at its first three characters only.
bool IsSeparatorLine(const std::string& line);


// Reads the top entry of the interface file and removes it, holding the
// interface lock across both steps so that no other consumer can take or
// remove it in between. An entry without text lines is removed as well (it
// would block every entry behind it). Returns the text as ReadTopEntry does.
std::string TakeTopEntry(const std::string& path);

}  // namespace nuvik::file_internal
