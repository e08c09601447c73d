#include "link/log_mask.h"

#include "host/text.h"

namespace nuvik::link {

namespace {

// A cursor over one IRC line: words separated by blanks.
struct LineReader {
  std::string_view line;
  std::size_t at = 0;

  void SkipBlanks() {
    while (at < line.size() && line[at] == ' ') ++at;
  }
  std::string_view Word() {
    SkipBlanks();
    const std::size_t start = at;
    while (at < line.size() && line[at] != ' ') ++at;
    return line.substr(start, at - start);
  }
  // The position of the next word, or the end of the line.
  std::size_t NextWordStart() {
    SkipBlanks();
    return at;
  }
};

bool IsWord(std::string_view word, std::string_view upperCaseName) {
  return UpperCase(word) == upperCaseName;
}

// "NickServ" or "NickServ@services.host".
bool IsNickServ(std::string_view target) {
  const std::string upper = UpperCase(target);
  return upper == "NICKSERV" || upper.starts_with("NICKSERV@");
}

// IDENTIFY takes a password, or an account and a password: the account
// stays readable, the rest is masked.
std::size_t IdentifySecretStart(LineReader& reader) {
  const std::size_t first = reader.NextWordStart();
  if (first == reader.line.size()) return std::string_view::npos;
  reader.Word();
  const std::size_t second = reader.NextWordStart();
  return second == reader.line.size() ? first : second;
}

// Where the secret part of one line begins; npos when it holds none.
std::size_t SecretStart(std::string_view line) {
  LineReader reader{line};
  std::string_view command = reader.Word();
  if (command.starts_with('@')) command = reader.Word();  // message tags
  if (command.starts_with(':')) command = reader.Word();  // prefix

  if (IsWord(command, "PASS") || IsWord(command, "OPER") || IsWord(command, "AUTHENTICATE")) {
    const std::size_t arguments = reader.NextWordStart();
    return arguments == line.size() ? std::string_view::npos : arguments;
  }
  if (IsWord(command, "PRIVMSG")) {
    if (!IsNickServ(reader.Word())) return std::string_view::npos;
  } else if (!IsWord(command, "NS") && !IsWord(command, "NICKSERV")) {
    return std::string_view::npos;
  }
  std::string_view request = reader.Word();
  if (request.starts_with(':')) request.remove_prefix(1);
  if (!IsWord(request, "IDENTIFY")) return std::string_view::npos;
  return IdentifySecretStart(reader);
}

void AppendMaskedLine(std::string_view line, std::string& out) {
  const std::size_t secret = SecretStart(line);
  if (secret == std::string_view::npos) {
    out += line;
    return;
  }
  out += line.substr(0, secret);
  out += kSecretMask;
}

}  // namespace

std::string MaskSecrets(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      AppendMaskedLine(text.substr(start), out);
      break;
    }
    AppendMaskedLine(text.substr(start, end - start), out);
    out += text[end];
    start = end + 1;
  }
  return out;
}

}  // namespace nuvik::link
