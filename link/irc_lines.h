// IRC lines in a byte stream: the arrivals of one connection cut into
// complete lines, and the answer to a server's PING.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nuvik::link {

// Collects arrivals and hands out each complete line (ended by LF, a CR
// before it dropped) once; the unfinished rest waits for the next arrival.
class LineAssembler {
 public:
  // A longer unfinished line (more than any IRC line, tags included) is
  // handed out as it stands, so a peer that never ends its line cannot make
  // the bridge hold ever more memory.
  static constexpr std::size_t kMaxLine = 64 * 1024;

  std::vector<std::string> Feed(std::string_view piece);
  void Reset() { partial_.clear(); }

 private:
  std::string partial_;
};

// The answer to a line that is a PING (after optional message tags and a
// prefix, in any case): "PONG" and the same argument, without a line end.
// nullopt for any other line.
std::optional<std::string> PongFor(std::string_view line);

}  // namespace nuvik::link
