/*
 * Builds the bridge's login and nick handling from its settings and drives it through each
 * connection. Configure reads the certificate and password files and keeps every problem in
 * refusals_, whose first entry ConnectRefusal reports; RegisterLines then swaps the CAP, NICK and
 * USER lines for the account's own. Begin clears the per-connection state, after which
 * OnServerLine hands lines to the SASL login until it is logged in, waits for 001, and from then
 * on follows NICK changes and later 900 logins. The regain timer runs while the welcomed nick
 * differs from the configured one and sends NICK through SendLine.
 */
#include "link/account.h"

#include "host/text.h"
#include "link/registration.h"
#include "link/secret_file.h"

namespace nuvik::link {

namespace {

// A password is one line; a PEM file of a certificate and its key a few KiB.
constexpr std::size_t kMaxPasswordFileBytes = 64 * 1024;
constexpr std::size_t kMaxCertificateFileBytes = 1024 * 1024;

// Nicks compare without regard to case.
bool SameNick(std::string_view a, std::string_view b) { return UpperCase(a) == UpperCase(b); }

// Copies exactly size() bytes, so zero bytes inside the text are kept.
QByteArray Bytes(const std::string& text) {
  return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

// The first private key in a PEM text, of whichever kind it is.
QSslKey PrivateKeyIn(const QByteArray& pem) {
  // Tries RSA, then EC, then DSA, and keeps the first that parses. A PEM holding none of these
  // gives a null key, which Configure reports.
  for (QSsl::KeyAlgorithm algorithm : {QSsl::Rsa, QSsl::Ec, QSsl::Dsa}) {
    QSslKey key(pem, algorithm, QSsl::Pem, QSsl::PrivateKey);
    if (!key.isNull()) return key;
  }
  return QSslKey();
}

}  // namespace

std::string RegisteredAsText(const std::string& nick) { return "Registered as [" + nick + "]"; }
std::string LoggedInAsText(const std::string& account) { return "Logged in as [" + account + "]"; }

Account::Account(QObject* parent) : QObject(parent) {
  regainTimer_.setInterval(kRegainIntervalMs);
  connect(&regainTimer_, &QTimer::timeout, this, &Account::Regain);
}

// Everything from an earlier call is cleared first, so nothing from the old settings stays. An
// empty real name falls back to the trimmed nick.
void Account::Configure(const LinkSettings& settings) {
  sasl_.reset();
  refusals_.clear();
  certificate_ = QSslCertificate();
  privateKey_ = QSslKey();
  nick_ = Trim(settings.nick);
  realName_ = settings.realName.empty() ? nick_ : settings.realName;

  const std::string certificateFile = Trim(settings.tlsClientCertificate);
  if (!certificateFile.empty()) {
    const std::string setting = "Setting \"TLS client certificate\": ";
    std::string pem;
    if (Result read = ReadSecretFile("TLS client certificate", certificateFile,
                                     kMaxCertificateFileBytes, &pem);
        !read) {
      refusals_.push_back(read.Reason());
    } else {
      // The certificate and the key come from the same PEM text, and only its first certificate is
      // used. A missing certificate is reported before a missing key.
      const QList<QSslCertificate> certificates = QSslCertificate::fromData(Bytes(pem), QSsl::Pem);
      privateKey_ = PrivateKeyIn(Bytes(pem));
      if (certificates.isEmpty())
        refusals_.push_back(setting + "no certificate in [" + certificateFile + "]");
      else if (privateKey_.isNull())
        refusals_.push_back(setting + "no private key in [" + certificateFile + "]");
      else
        certificate_ = certificates.front();
    }
  }

  const std::string user = Trim(settings.saslUser);
  const std::string passwordFile = Trim(settings.saslPasswordFile);
  if (!user.empty()) {
    std::string password;
    if (passwordFile.empty()) {
      refusals_.push_back("Setting \"SASL user\" needs \"SASL password file\"");
    } else if (Result read = ReadSecretFile("SASL password file", passwordFile,
                                            kMaxPasswordFileBytes, &password);
               !read) {
      refusals_.push_back(read.Reason());
    } else if (password = FirstLine(password); password.empty()) {
      refusals_.push_back("Setting \"SASL password file\": no password on the first line of [" +
                          passwordFile + "]");
    }
    // A SASL user always gets a PLAIN login, even when its password could not be read; the refusal
    // pushed above is what ConnectRefusal then gives.
    sasl_ = std::make_unique<SaslLogin>(SaslMechanism::kPlain, user, password);
  } else if (!passwordFile.empty()) {
    refusals_.push_back("Setting \"SASL password file\" needs \"SASL user\"");
  } else if (!certificateFile.empty()) {
    // With a certificate but no SASL user, the login is EXTERNAL, where the server takes the
    // account from the certificate.
    sasl_ = std::make_unique<SaslLogin>(SaslMechanism::kExternal, "", "");
  }
}

// Refusals are given in the order Configure found them, and only the first. A usable certificate
// still refuses a link without TLS.
std::string Account::ConnectRefusal(bool tls) const {
  if (!refusals_.empty()) return refusals_.front();
  if (!certificate_.isNull() && !tls)
    return "Setting \"TLS client certificate\" needs TLS (\"Remote TLS\" = Yes)";
  return "";
}

// CAP lines are replaced only when there is a SASL login; NICK and USER lines only when a nick is
// set.
bool Account::ReplacesRegisterLine(std::string_view line) const {
  const std::string command = ParseIrcMessage(line).command;
  if (sasl_ != nullptr && command == "CAP") return true;
  return !nick_.empty() && (command == "NICK" || command == "USER");
}

// For example, with SASL, nick "bot", no real name and register lines {"CAP LS", "NICK a", "JOIN
// #x"}, the result is {kFirstLine, "JOIN #x", "NICK bot", "USER bot 0 * :bot"}.
std::vector<std::string> Account::RegisterLines(const std::vector<std::string>& registerLines) const {
  std::vector<std::string> lines;
  if (sasl_ != nullptr) lines.emplace_back(SaslLogin::kFirstLine);
  for (const std::string& line : registerLines)
    if (!ReplacesRegisterLine(line)) lines.push_back(line);
  if (!nick_.empty()) {
    lines.push_back("NICK " + nick_);
    lines.push_back("USER " + nick_ + " 0 * :" + realName_);
  }
  return lines;
}

void Account::Begin() {
  // Clears the welcome, nick, account and timer left from the last connection before the SASL
  // exchange starts over.
  OnLinkDown();
  if (sasl_ != nullptr) sasl_->Restart();
}

Account::Step Account::OnServerLine(std::string_view line) {
  Step step;
  // Once welcomed, only these concern the account (most lines are talk).
  if (welcomed_ && !HasCommand(line, {"NICK", "900"})) return step;
  const IrcMessage message = ParseIrcMessage(line);
  const std::string& command = message.command;
  const auto param = [&message](std::size_t index) {
    return index < message.params.size() ? message.params[index] : std::string();
  };

  if (!welcomed_) {
    // A 900 line's third parameter is the account name. It is kept even while SASL is still
    // running, so it can be said after the welcome.
    if (command == "900") account_ = param(2);
    // Until SASL reports logged in, every line goes to it and 001 is not looked for here. A
    // failure returns the server's reason so the link closes.
    if (sasl_ != nullptr && sasl_->CurrentState() != SaslLogin::State::kLoggedIn) {
      step.send = sasl_->OnLine(line);
      if (sasl_->CurrentState() == SaslLogin::State::kFailed) step.loginFailure = sasl_->Failure();
      return step;
    }
    if (command != "001") return step;
    welcomed_ = true;
    currentNick_ = param(0);
    step.say.push_back(RegisteredAsText(currentNick_));
    if (!account_.empty()) step.say.push_back(LoggedInAsText(account_));
    // The timer starts only when a nick is configured and the server gave another. For example,
    // "bot" taken and "bot_" given starts it.
    if (!nick_.empty() && !SameNick(currentNick_, nick_)) regainTimer_.start();
    return step;
  }

  // Only a NICK from our own current nick counts. The timer stops once the nick is back and
  // restarts if it is lost again.
  if (command == "NICK" && SameNick(message.source, currentNick_)) {
    currentNick_ = param(0);
    if (nick_.empty() || SameNick(currentNick_, nick_))
      regainTimer_.stop();
    else if (!regainTimer_.isActive())
      regainTimer_.start();
  } else if (command == "900" && !param(2).empty() && param(2) != account_) {
    // Logged in later, by a services line of "Register lines".
    account_ = param(2);
    // Said only when the account differs from the one already known, so a repeated 900 is not said
    // twice.
    step.say.push_back(LoggedInAsText(account_));
  }
  return step;
}

// Clears the per-connection state. Because welcomed_ becomes false, a later Regain stops the timer
// instead of sending.
void Account::OnLinkDown() {
  welcomed_ = false;
  currentNick_.clear();
  account_.clear();
  regainTimer_.stop();
}

void Account::Regain() {
  // Called by the timer: it stops itself when not welcomed or the nick is already ours, and
  // otherwise asks once more for the nick.
  if (!welcomed_ || SameNick(currentNick_, nick_)) {
    regainTimer_.stop();
    return;
  }
  emit SendLine("NICK " + nick_);
}

}  // namespace nuvik::link
