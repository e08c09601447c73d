#include "link/sasl.h"

#include <QByteArray>

#include "link/registration.h"

namespace nuvik::link {

namespace {

constexpr std::string_view kNotOffered = "sasl not offered";

// "sasl" in a capability list such as "multi-prefix sasl=PLAIN,EXTERNAL"
// (a value, or a '-' that withdraws it, may go with the name).
bool ListsSasl(std::string_view capabilities) {
  std::size_t start = 0;
  while (start < capabilities.size()) {
    std::size_t end = capabilities.find(' ', start);
    if (end == std::string_view::npos) end = capabilities.size();
    std::string_view name = capabilities.substr(start, end - start);
    name = name.substr(0, name.find('='));
    if (name == "sasl") return true;
    start = end + 1;
  }
  return false;
}

// The numeric's text after our nick: "SASL authentication failed", or for
// 908 "PLAIN,EXTERNAL are available SASL mechanisms".
std::string NumericText(const IrcMessage& message) {
  std::string text;
  for (std::size_t i = 1; i < message.params.size(); ++i) {
    if (!text.empty()) text += ' ';
    text += message.params[i];
  }
  return text.empty() ? message.command : text;
}

bool IsFailureNumeric(const std::string& command) {
  return command == "902" || command == "904" || command == "905" || command == "906" ||
         command == "908";
}

}  // namespace

std::vector<std::string> AuthenticateLines(std::string_view encoded) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < encoded.size(); at += SaslLogin::kPieceBytes)
    lines.push_back("AUTHENTICATE " + std::string(encoded.substr(at, SaslLogin::kPieceBytes)));
  // The server reads on while a piece is full: an empty one says the end.
  if (encoded.size() % SaslLogin::kPieceBytes == 0) lines.push_back("AUTHENTICATE +");
  return lines;
}

SaslLogin::SaslLogin(SaslMechanism mechanism, std::string user, std::string password)
    : mechanism_(mechanism), user_(std::move(user)), password_(std::move(password)) {}

void SaslLogin::Restart() {
  state_ = State::kNegotiating;
  saslOffered_ = false;
  failure_.clear();
  account_.clear();
}

std::vector<std::string> SaslLogin::OnLine(std::string_view line) {
  if (state_ != State::kNegotiating) return {};
  const IrcMessage message = ParseIrcMessage(line);
  const std::string& command = message.command;
  if (command == "CAP") return OnCap(message);
  if (command == "AUTHENTICATE" && message.params.size() == 1 && message.params[0] == "+")
    return Credentials();
  if (command == "900") {
    if (message.params.size() >= 3) account_ = message.params[2];
    return {};
  }
  if (command == "903") {
    state_ = State::kLoggedIn;
    return {"CAP END"};
  }
  if (IsFailureNumeric(command)) return Fail(NumericText(message));
  // A server that knows no CAP, or registers us without the login.
  if ((command == "421" && message.params.size() >= 2 && message.params[1] == "CAP") ||
      command == "001")
    return Fail(std::string(kNotOffered));
  return {};
}

std::vector<std::string> SaslLogin::OnCap(const IrcMessage& message) {
  if (message.params.size() < 3) return {};
  const std::string& subcommand = message.params[1];
  if (subcommand == "LS") {
    // "CAP * LS * :caps" says more lines follow; the last has no "*".
    const bool more = message.params.size() >= 4 && message.params[2] == "*";
    if (ListsSasl(message.params.back())) saslOffered_ = true;
    if (more) return {};
    if (!saslOffered_) return Fail(std::string(kNotOffered));
    return {"CAP REQ :sasl"};
  }
  if (subcommand == "ACK" && ListsSasl(message.params.back()))
    return {mechanism_ == SaslMechanism::kPlain ? "AUTHENTICATE PLAIN" : "AUTHENTICATE EXTERNAL"};
  if (subcommand == "NAK" && ListsSasl(message.params.back()))
    return Fail(std::string(kNotOffered));
  return {};
}

std::vector<std::string> SaslLogin::Credentials() const {
  if (mechanism_ == SaslMechanism::kExternal) return AuthenticateLines("");
  // PLAIN: authorization identity (empty: the same as the user), user,
  // password, separated by NUL.
  QByteArray plain;
  plain.append('\0');
  plain.append(user_.data(), static_cast<qsizetype>(user_.size()));
  plain.append('\0');
  plain.append(password_.data(), static_cast<qsizetype>(password_.size()));
  const QByteArray encoded = plain.toBase64();
  return AuthenticateLines(std::string_view(encoded.constData(), static_cast<std::size_t>(encoded.size())));
}

std::vector<std::string> SaslLogin::Fail(std::string reason) {
  state_ = State::kFailed;
  failure_ = std::move(reason);
  return {};
}

}  // namespace nuvik::link
