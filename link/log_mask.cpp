#include "link/log_mask.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "host/text.h"

namespace nuvik::link {

namespace {

constexpr std::size_t kNone = std::string_view::npos;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The first blank at or after `at`, or the line's end. Eight bytes are
// tested at a time (a prefix or a target is dozens of bytes, and every
// line of a flood is read this far): a byte equal to the blank becomes zero,
// and the lowest flagged zero is the first one (a false flag only ever
// follows a true one).
std::size_t BlankFrom(std::string_view line, std::size_t at) {
  constexpr std::uint64_t kOnes = 0x0101010101010101, kHighs = 0x8080808080808080;
  const auto zeroBytes = [](std::uint64_t v) { return (v - kOnes) & ~v & kHighs; };
  for (; at + 8 <= line.size(); at += 8) {
    std::uint64_t bytes;
    std::memcpy(&bytes, line.data() + at, 8);
    if constexpr (std::endian::native == std::endian::big) bytes = __builtin_bswap64(bytes);
    const std::uint64_t blanks = zeroBytes(bytes ^ (kOnes * ' ')) | zeroBytes(bytes ^ (kOnes * '\t'));
    if (blanks != 0) return at + static_cast<std::size_t>(std::countr_zero(blanks)) / 8;
  }
  while (at < line.size() && !IsBlank(line[at])) ++at;
  return at;
}

// A cursor over one IRC line: words separated by blanks.
struct LineReader {
  std::string_view line;
  std::size_t at = 0;

  void SkipBlanks() {
    while (at < line.size() && IsBlank(line[at])) ++at;
  }
  std::string_view Word() {
    SkipBlanks();
    const std::size_t start = at;
    at = BlankFrom(line, at);
    return line.substr(start, at - start);
  }
  // The position of the next word, or the end of the line.
  std::size_t NextWordStart() {
    SkipBlanks();
    return at;
  }
};

// Compares without regard to case; `upperCaseName` is in capitals.
bool IsWord(std::string_view word, std::string_view upperCaseName) {
  if (word.size() != upperCaseName.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i)
    if (UpperCase(word[i]) != upperCaseName[i]) return false;
  return true;
}

bool IsWordOf(std::string_view word, std::initializer_list<std::string_view> names) {
  for (std::string_view name : names)
    if (IsWord(word, name)) return true;
  return false;
}

// "NickServ", "ChanServ", "OperServ", also as "NickServ@services.host".
bool IsService(std::string_view target) {
  target = target.substr(0, target.find('@'));
  return target.size() >= 4 && IsWord(target.substr(target.size() - 4), "SERV");
}

// "NickServ,#chan": a comma-separated list with a service in it.
bool HoldsService(std::string_view targets) {
  for (std::size_t start = 0; start <= targets.size();) {
    const std::size_t comma = targets.find(',', start);
    const std::size_t end = comma == kNone ? targets.size() : comma;
    if (IsService(targets.substr(start, end - start))) return true;
    if (comma == kNone) break;
    start = comma + 1;
  }
  return false;
}

// After the service's name: a service word, then the secret. The text of a
// message may start with ':' and blanks around it.
std::size_t ServiceRequestSecretStart(LineReader& reader) {
  reader.SkipBlanks();
  if (reader.at < reader.line.size() && reader.line[reader.at] == ':') ++reader.at;
  const std::string_view request = reader.Word();
  if (IsWord(request, "SET")) {
    const std::string_view setting = reader.Word();
    // "SET " alone may still become SET PASSWORD.
    if (!setting.empty() && !IsWord(setting, "PASSWORD")) return kNone;
  } else if (!IsWordOf(request,
                       {"IDENTIFY", "ID", "LOGIN", "REGISTER", "GHOST", "RECOVER", "RELEASE"})) {
    return kNone;
  }
  return reader.NextWordStart();
}

// Where the secret part of one line begins: kNone when the line is no
// command that carries one; the line's length when it is such a command but
// the secret has not come yet.
std::size_t SecretStart(std::string_view line) {
  LineReader reader{line};
  std::string_view command = reader.Word();
  if (command.starts_with('@')) command = reader.Word();  // message tags
  if (command.starts_with(':')) command = reader.Word();  // prefix

  if (IsWordOf(command, {"PASS", "OPER", "AUTHENTICATE"})) return reader.NextWordStart();
  if (IsWordOf(command, {"PRIVMSG", "NOTICE", "SQUERY"})) {
    if (!HoldsService(reader.Word())) return kNone;
    return ServiceRequestSecretStart(reader);
  }
  if (IsWordOf(command, {"NS", "CS", "NICKSERV", "CHANSERV"}))
    return ServiceRequestSecretStart(reader);
  return kNone;
}

// The line ends (CR or LF) of a text, in order. Each kind is searched with
// memchr and its next place remembered, so every byte is looked at once per
// kind instead of being matched against a set.
class LineEndFinder {
 public:
  explicit LineEndFinder(std::string_view text)
      : text_(text), nextCr_(Find('\r', 0)), nextLf_(Find('\n', 0)) {}
  // The first line end at or after `from`; kNone when there is none.
  std::size_t Next(std::size_t from) {
    if (nextCr_ < from) nextCr_ = Find('\r', from);
    if (nextLf_ < from) nextLf_ = Find('\n', from);
    return std::min(nextCr_, nextLf_);
  }

 private:
  std::size_t Find(char c, std::size_t from) const {
    if (from >= text_.size()) return kNone;
    const void* found = std::memchr(text_.data() + from, c, text_.size() - from);
    return found == nullptr ? kNone : static_cast<std::size_t>(static_cast<const char*>(found) - text_.data());
  }

  std::string_view text_;
  std::size_t nextCr_;
  std::size_t nextLf_;
};

}  // namespace

std::string MaskSecrets(std::string_view text) { return StreamMask().Mask(text); }

template <typename Append>
void StreamMask::MaskPiece(std::string_view piece, Append append) {
  const auto show = [&](std::size_t from, std::size_t to) {
    if (to > from) append(piece.substr(from, to - from));
  };
  LineEndFinder lineEnds(piece);
  std::size_t shownFrom = 0;  // the piece's bytes from here on are not yet appended
  for (std::size_t start = 0;;) {
    const std::size_t end = lineEnds.Next(start);
    const bool complete = end != kNone;
    const std::string_view segment = piece.substr(start, complete ? end - start : kNone);
    const std::size_t before = length_;
    if (complete && before == 0 && segment.empty()) {  // the LF of a CR LF: no line to judge
      start = end + 1;
      continue;
    }
    // A line that starts and ends in this piece is judged where it lies;
    // only the start of a line that goes on into the next piece is kept.
    std::string_view line = segment.substr(0, kKeptBytes);
    if (before > 0 || !complete) {
      if (head_.size() < kKeptBytes) head_.append(segment.substr(0, kKeptBytes - head_.size()));
      line = head_;
    }
    length_ += segment.size();
    // In positions of the whole line; past the kept head nothing is known,
    // so a secret-bearing command masks the rest.
    const std::size_t secret = SecretStart(line);
    if (secret != kNone && secret < length_) {
      // A mask written with an earlier piece of this line hides all of it.
      show(shownFrom, start + (secret > before ? secret - before : 0));
      if (secret >= before) append(kSecretMask);
      shownFrom = start + segment.size();
    }
    if (!complete) break;
    Reset();  // the line is complete; its line end is shown
    start = end + 1;
  }
  show(shownFrom, piece.size());
}

void StreamMask::Mask(std::string_view piece, std::vector<std::string_view>& parts) {
  MaskPiece(piece, [&](std::string_view part) { parts.push_back(part); });
}

std::string StreamMask::Mask(std::string_view piece) {
  std::string out;
  out.reserve(piece.size());
  MaskPiece(piece, [&](std::string_view part) { out += part; });
  return out;
}

void StreamMask::Reset() {
  head_.clear();
  length_ = 0;
}

}  // namespace nuvik::link
