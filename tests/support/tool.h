// Runs the `nuvik` tool as a child process and captures what it prints.
#pragma once

#include <string>
#include <vector>

namespace nuvik::testing {

struct ToolResult {
  int status = -1;  // exit status; -1 when it could not start or did not exit
  std::string out;
  std::string err;
};

// The tool with `words` as its arguments, passed as bytes (no shell between).
// The child inherits this process's environment, which a TempWorld points at
// its own folders.
ToolResult RunTool(const std::vector<std::string>& words);

}  // namespace nuvik::testing
