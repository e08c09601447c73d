// Log lines as the log writers write them: the stamp, "| ", the message and
// CR LF, so that tests compare whole logs byte for byte.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace nuvik::testing {

inline std::string LogLine(std::string_view stamp, std::string_view message) {
  std::string line(stamp);
  line += "| ";
  line += message;
  line += "\r\n";
  return line;
}

inline std::string LogLines(std::string_view stamp, const std::vector<std::string>& messages) {
  std::string log;
  for (const std::string& message : messages) log += LogLine(stamp, message);
  return log;
}

}  // namespace nuvik::testing
