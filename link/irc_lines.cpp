#include "link/irc_lines.h"

#include "host/text.h"

namespace nuvik::link {

std::vector<std::string> LineAssembler::Feed(std::string_view piece) {
  std::vector<std::string> lines;
  while (!piece.empty()) {
    const std::size_t end = piece.find('\n');
    if (end == std::string_view::npos) {
      partial_.append(piece);
      if (partial_.size() >= kMaxLine) {
        lines.push_back(std::move(partial_));
        partial_.clear();
      }
      break;
    }
    partial_.append(piece.substr(0, end));
    if (!partial_.empty() && partial_.back() == '\r') partial_.pop_back();
    lines.push_back(std::move(partial_));
    partial_.clear();
    piece.remove_prefix(end + 1);
  }
  return lines;
}

std::optional<std::string> PongFor(std::string_view line) {
  std::string_view rest = line;
  const auto skipWord = [&rest] {
    const std::size_t blank = rest.find(' ');
    rest = blank == std::string_view::npos ? std::string_view() : rest.substr(blank);
    rest = rest.substr(std::min(rest.find_first_not_of(' '), rest.size()));
  };
  rest = rest.substr(std::min(rest.find_first_not_of(' '), rest.size()));
  if (rest.starts_with('@')) skipWord();  // message tags
  if (rest.starts_with(':')) skipWord();  // prefix
  if (rest.size() < 4 || UpperCase(rest.substr(0, 4)) != "PING") return std::nullopt;
  rest.remove_prefix(4);
  if (!rest.empty() && rest.front() != ' ') return std::nullopt;  // "PINGS" is no PING
  return "PONG" + std::string(rest);
}

}  // namespace nuvik::link
