#include "link/irc_lines.h"

#include <algorithm>
#include <cstring>

#include "host/text.h"

namespace nuvik::link {

namespace {

// The bytes that end a line or are dropped from it.
constexpr std::string_view kStops("\r\n\0", 3);

// Finds the bytes of kStops in a text from left to right, looking for each
// kind again only once the last one found is passed: a long text costs one
// pass for each kind, whatever its lines end with.
class StopFinder {
 public:
  explicit StopFinder(std::string_view text) : text_(text) {
    for (std::size_t kind = 0; kind < kStops.size(); ++kind) next_[kind] = Find(kind, 0);
  }

  // The first stop at `from` or after it; npos when there is none.
  std::size_t Next(std::size_t from) {
    std::size_t first = std::string_view::npos;
    for (std::size_t kind = 0; kind < kStops.size(); ++kind) {
      if (next_[kind] < from) next_[kind] = Find(kind, from);
      first = std::min(first, next_[kind]);
    }
    return first;
  }

 private:
  std::size_t Find(std::size_t kind, std::size_t from) const {
    const void* found = std::memchr(text_.data() + from, kStops[kind], text_.size() - from);
    return found == nullptr ? std::string_view::npos
                            : static_cast<std::size_t>(static_cast<const char*>(found) - text_.data());
  }

  std::string_view text_;
  std::size_t next_[kStops.size()];
};

}  // namespace

void LineAssembler::Take(std::string_view piece, const LineTaker& take) {
  const std::uint64_t resets = resets_;
  StopFinder stops(piece);
  for (std::size_t at = 0; at < piece.size() && resets == resets_;) {
    if (afterCr_) {
      afterCr_ = false;
      if (piece[at] == '\n') {
        ++at;
        continue;
      }
    }
    const std::size_t stop = stops.Next(at);
    const std::string_view run = piece.substr(at, stop == std::string_view::npos ? stop : stop - at);
    if (stop == std::string_view::npos) {
      Append(run, take);
      break;
    }
    const char found = piece[stop];
    at = stop + 1;
    if (found == '\0') {
      Append(run, take);
      continue;
    }
    afterCr_ = found == '\r';
    if (partial_.empty() && !skipping_ && run.size() <= kMaxLine) {
      if (!run.empty()) take(run, false);  // a whole line, handed out where it lies
      continue;
    }
    Append(run, take);
    if (resets == resets_) EndLine(take);
  }
}

std::vector<std::string> LineAssembler::Feed(std::string_view piece, std::vector<std::size_t>* cut) {
  std::vector<std::string> lines;
  Take(piece, [&](std::string_view line, bool wasCut) {
    if (wasCut && cut != nullptr) cut->push_back(lines.size());
    lines.emplace_back(line);
  });
  return lines;
}

void LineAssembler::Append(std::string_view run, const LineTaker& take) {
  if (skipping_ || run.empty()) return;
  const std::size_t room = kMaxLine - partial_.size();
  if (run.size() <= room) {
    partial_.append(run);
    return;
  }
  partial_.append(run.substr(0, room));
  skipping_ = true;
  take(partial_, true);
  partial_.clear();
}

void LineAssembler::EndLine(const LineTaker& take) {
  if (skipping_) {
    skipping_ = false;
    return;
  }
  if (partial_.empty()) return;
  take(partial_, false);
  partial_.clear();
}

void LineAssembler::Reset() {
  ++resets_;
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
