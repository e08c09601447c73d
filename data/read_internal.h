// Helpers that the operations of the Data module share.
#pragma once

#include <string>

namespace nuvik {

// Writes a line to "Database_IO.log" while DatabankLogOn.
void LogDatabankLine(const std::string& message);

}  // namespace nuvik
