// Helpers of the reading and list operations of the Data module.
#pragma once

#include <functional>
#include <string>

namespace nuvik {

// Opens the file at `path` to read under the lowest free file number and
// hands its lines to `visit` (a line first, the end test after it), until
// `visit` returns false. A file that is empty or will not open gives one
// empty line; a failed read gives an empty line and ends the reading.
// Returns the file number taken; the file is closed.
int ReadDatabankLines(const std::string& path,
                      const std::function<bool(const std::string& line)>& visit);

// Writes a line to "Database_IO.log" while DatabankLogOn.
void LogDatabankLine(const std::string& message);

}  // namespace nuvik
