// IRC lines in a byte stream: the arrivals of one connection cut into
// complete lines, and the answer to a server's PING.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nuvik::link {

// Collects arrivals and hands out each complete line once; the unfinished
// rest waits for the next arrival.
//
// A line ends at CR LF, LF or a lone CR, as servers end them; a CR that ends
// one arrival and an LF that starts the next are one line end. Empty lines
// are left out and NUL bytes dropped, so no line handed out holds CR, LF or
// NUL: whatever is built from one line (a PONG, a delivered entry) stays one
// line.
class LineAssembler {
 public:
  // The longest line handed out, without its line end: an IRC message of
  // 512 bytes behind 8,191 bytes of message tags. A longer line is cut
  // there and its rest dropped up to its line end, so a peer that never ends
  // its line cannot make the bridge hold ever more memory.
  static constexpr std::size_t kMaxLine = 8703;

  // Hands each complete line of `piece` to `take`, in order, with whether
  // it was cut. A line is handed out as soon as it is cut, without waiting
  // for its end. The line is a view that lasts until `take` returns: a line
  // that lies whole in `piece` is not copied. A Reset() from within `take`
  // ends the call (the rest of the piece belonged to the stream before).
  using LineTaker = std::function<void(std::string_view line, bool cut)>;
  void Take(std::string_view piece, const LineTaker& take);
  // The same as a list; `cut` (when given) receives the indexes of the
  // lines that were cut.
  std::vector<std::string> Feed(std::string_view piece, std::vector<std::size_t>* cut = nullptr);
  void Reset();

 private:
  void Append(std::string_view run, const LineTaker& take);
  void EndLine(const LineTaker& take);

  std::uint64_t resets_ = 0;  // Reset() calls: a change ends a Take()
  std::string partial_;
  bool afterCr_ = false;   // the last byte taken was a CR: an LF next is its pair
  bool skipping_ = false;  // the rest of a cut line, dropped up to its end
};

// The answer to a line that is a PING (after optional message tags and a
// prefix, in any case): "PONG" and the same argument, without a line end.
// nullopt for any other line.
std::optional<std::string> PongFor(std::string_view line);

}  // namespace nuvik::link
