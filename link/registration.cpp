/*
 * Sorts the register lines into those sent at connect and those held for the welcome, and reads
 * server lines to steer registration. Begin() resets the tried nick, the retry count and the
 * welcome flag that OnServerLine() then works from, so it comes first on each connection. Before
 * the welcome, a refused nick brings a NICK with a new suffix until the retries run out. After it,
 * the held nick follows changes, and a kick is answered with the register lines' JOIN.
 */
#include "link/registration.h"

#include <algorithm>

#include "host/text.h"

namespace nuvik::link {

namespace {

// The first word of a line, in upper case.
std::string CommandOf(std::string_view line) {
  // Unlike SplitLine, no tags or prefix are skipped: " nick bot " gives "NICK", and a line without
  // a space gives its whole word.
  const std::string trimmed = Trim(std::string(line));
  return UpperCase(trimmed.substr(0, trimmed.find(' ')));
}

bool RegistersAtConnect(std::string_view line) {
  const std::string command = CommandOf(line);
  return command == "PASS" || command == "CAP" || command == "NICK" || command == "USER";
}

// Nicks compare as servers compare them (RFC 1459 case mapping).
std::string NickKey(std::string_view nick) {
  // Equal keys mean the same nick: "Bot[1]" and "bot{1}" both give "bot{1}". RejoinLine compares
  // channel names with it too.
  std::string key(nick);
  for (char& c : key) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c == '[') c = '{';
    if (c == ']') c = '}';
    if (c == '\\') c = '|';
    if (c == '~') c = '^';
  }
  return key;
}

std::vector<std::string> SplitAt(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  // Empty pieces are kept and there is always at least one: "a,,b" gives a, "", b, and "" gives
  // one empty string.
  for (std::size_t end; (end = text.find(separator, start)) != std::string::npos; start = end + 1)
    parts.push_back(text.substr(start, end - start));
  parts.push_back(text.substr(start));
  return parts;
}

bool IsNickRefusal(const std::string& command) {
  return command == "432" || command == "433" || command == "436" || command == "437";
}

}  // namespace

namespace {

// Where the parts of a line lie: tags and blanks skipped, the prefix
// (without its ':', "" when none), the command as it stands, and where the
// parameters begin.
struct LineParts {
  std::string_view prefix;
  std::string_view command;
  std::size_t parameters = 0;
};

LineParts SplitLine(std::string_view line) {
  LineParts parts;
  std::size_t at = 0;
  const auto skipBlanks = [&] {
    while (at < line.size() && line[at] == ' ') ++at;
  };
  const auto word = [&] {
    const std::size_t end = std::min(line.find(' ', at), line.size());
    const std::string_view taken = line.substr(at, end - at);
    at = end;
    return taken;
  };
  // A word starting with '@' (tags) is skipped and dropped. The prefix keeps everything after its
  // ':', so ":n!u@h PRIVMSG" gives prefix "n!u@h" and command "PRIVMSG". An empty line gives an
  // empty command.
  skipBlanks();
  if (at < line.size() && line[at] == '@') word();
  skipBlanks();
  if (at < line.size() && line[at] == ':') parts.prefix = word().substr(1);
  skipBlanks();
  parts.command = word();
  parts.parameters = at;
  return parts;
}

std::string_view WithoutLineEnd(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  return line;
}

}  // namespace

IrcMessage ParseIrcMessage(std::string_view line) {
  line = WithoutLineEnd(line);
  const LineParts parts = SplitLine(line);
  IrcMessage message;
  // Only the part before '!' is kept: "n!u@h" gives "n", and a server name without '!' stays
  // whole.
  message.source = std::string(parts.prefix.substr(0, parts.prefix.find('!')));
  message.command = UpperCase(parts.command);
  std::size_t at = parts.parameters;
  const auto skipBlanks = [&] {
    while (at < line.size() && line[at] == ' ') ++at;
  };
  for (skipBlanks(); at < line.size(); skipBlanks()) {
    // A ':' starts the trailing parameter, which runs to the end with its spaces: "PRIVMSG #c :hi
    // there" gives "#c" and "hi there".
    if (line[at] == ':') {
      message.params.emplace_back(line.substr(at + 1));
      break;
    }
    const std::size_t end = std::min(line.find(' ', at), line.size());
    message.params.emplace_back(line.substr(at, end - at));
    at = end;
  }
  return message;
}

std::string_view CommandWord(std::string_view line) {
  return SplitLine(WithoutLineEnd(line)).command;
}

bool HasCommand(std::string_view line, std::initializer_list<std::string_view> commands) {
  const std::string_view command = CommandWord(line);
  for (const std::string_view name : commands) {
    if (command.size() != name.size()) continue;
    if (std::equal(command.begin(), command.end(), name.begin(),
                   [](char c, char upper) { return UpperCase(c) == upper; }))
      return true;
  }
  return false;
}

Registration::Registration(const std::vector<std::string>& registerLines) {
  for (const std::string& line : registerLines) {
    if (!RegistersAtConnect(line)) {
      afterWelcome_.push_back(line);
      continue;
    }
    atConnect_.push_back(line);
    // Each NICK line with a parameter replaces nick_, so the last one wins; with none, nick_ stays
    // empty and Waits() is false.
    if (CommandOf(line) == "NICK") {
      const IrcMessage nick = ParseIrcMessage(line);
      if (!nick.params.empty()) nick_ = nick.params.front();
    }
  }
}

std::vector<std::string> Registration::Begin() {
  current_ = nick_;
  retries_ = 0;
  welcomed_ = false;
  return atConnect_;
}

Registration::Answer Registration::OnServerLine(std::string_view line) {
  Answer answer;
  if (!Waits()) return answer;
  // Most lines (a channel's talk) concern registration not at all.
  const bool concerned = welcomed_ ? HasCommand(line, {"NICK", "KICK"})
                                   : HasCommand(line, {"001", "432", "433", "436", "437"});
  if (!concerned) return answer;
  const IrcMessage message = ParseIrcMessage(line);
  if (!welcomed_) {
    if (message.command == "001") {
      welcomed_ = true;
      if (!message.params.empty()) current_ = message.params.front();
      answer.welcomed = true;
    } else if (IsNickRefusal(message.command)) {
      // With nick "bot", refusals bring "bot_", then "bot" with the retry count 1 to 8 appended.
      // The tenth refusal finds retries_ at 9 and gives up, sending nothing.
      if (retries_ == kNickRetries) {
        answer.giveUp = true;
        answer.log = "Nick [" + current_ + "] in use; no nick left to try";
        return answer;
      }
      const std::string next =
          nick_ + (retries_ == 0 ? std::string("_") : TrimmedNumberText(retries_));
      ++retries_;
      answer.log = "Nick [" + current_ + "] in use; trying [" + next + "]";
      answer.send.push_back("NICK " + next);
      current_ = next;
    }
    return answer;
  }
  if (message.command == "NICK" && !message.params.empty() &&
      NickKey(message.source) == NickKey(current_)) {
    current_ = message.params.front();
  } else if (message.command == "KICK" && message.params.size() >= 2) {
    // A KICK may name several nicks separated by commas. A rejoin is asked only when one of them
    // is ours, and it stays "" when the register lines never joined that channel.
    for (const std::string& kicked : SplitAt(message.params[1], ','))
      if (NickKey(kicked) == NickKey(current_)) answer.rejoin = RejoinLine(message.params[0]);
  }
  return answer;
}

// The JOIN of the register lines for this channel (its key kept), "" when
// they joined no channel by that name.
std::string Registration::RejoinLine(const std::string& channel) const {
  for (const std::string& line : afterWelcome_) {
    if (CommandOf(line) != "JOIN") continue;
    const IrcMessage join = ParseIrcMessage(line);
    if (join.params.empty()) continue;
    // Channels and keys pair by position: "JOIN #a,#b k1" rejoins #a with k1 and #b with no key.
    const std::vector<std::string> channels = SplitAt(join.params[0], ',');
    const std::vector<std::string> keys =
        join.params.size() > 1 ? SplitAt(join.params[1], ',') : std::vector<std::string>{};
    for (std::size_t i = 0; i < channels.size(); ++i)
      if (NickKey(channels[i]) == NickKey(channel))
        return "JOIN " + channels[i] + (i < keys.size() ? " " + keys[i] : "");
  }
  return "";
}

}  // namespace nuvik::link
