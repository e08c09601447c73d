#include "link/irc_lines.h"

#include "host/text.h"

namespace nuvik::link {

namespace {
// The bytes that end a line or are dropped from it.
constexpr std::string_view kStops("\r\n\0", 3);
}  // namespace

std::vector<std::string> LineAssembler::Feed(std::string_view piece, std::vector<std::size_t>* cut) {
  std::vector<std::string> lines;
  while (!piece.empty()) {
    if (afterCr_) {
      afterCr_ = false;
      if (piece.front() == '\n') {
        piece.remove_prefix(1);
        continue;
      }
    }
    const std::size_t stop = piece.find_first_of(kStops);
    Append(piece.substr(0, stop), &lines, cut);
    if (stop == std::string_view::npos) break;
    const char found = piece[stop];
    piece.remove_prefix(stop + 1);
    if (found == '\0') continue;
    EndLine(&lines);
    afterCr_ = found == '\r';
  }
  return lines;
}

void LineAssembler::Append(std::string_view run, std::vector<std::string>* lines,
                           std::vector<std::size_t>* cut) {
  if (skipping_ || run.empty()) return;
  const std::size_t room = kMaxLine - partial_.size();
  if (run.size() <= room) {
    partial_.append(run);
    return;
  }
  partial_.append(run.substr(0, room));
  if (cut != nullptr) cut->push_back(lines->size());
  lines->push_back(std::move(partial_));
  partial_.clear();
  skipping_ = true;
}

void LineAssembler::EndLine(std::vector<std::string>* lines) {
  if (skipping_) {
    skipping_ = false;
    return;
  }
  if (partial_.empty()) return;
  lines->push_back(std::move(partial_));
  partial_.clear();
}

void LineAssembler::Reset() {
  partial_.clear();
  afterCr_ = false;
  skipping_ = false;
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
  // The argument comes from one line: no line end can ride out in it.
  std::string pong = "PONG";
  for (const char c : rest)
    if (kStops.find(c) == std::string_view::npos) pong += c;
  return pong;
}

}  // namespace nuvik::link
