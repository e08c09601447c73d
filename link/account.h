// Account: who the bridge is on its server, as its settings say. Each part
// is off unless its setting is given (link_settings.h):
//
//   "SASL user" + "SASL password file"  log in with SASL PLAIN (sasl.h)
//   "TLS client certificate"            presented on the TLS link; without
//                                       a SASL user, log in with EXTERNAL
//   "Nick" (+ "Real name")              the bridge sends NICK and USER
//                                       itself, and regains the nick every
//                                       60 s while it runs under another
//
// With SASL the account owns the CAP exchange: the CAP lines of "Register
// lines" are not sent; with "Nick" their NICK and USER lines are not. The
// link hands the account every server line of a connection (OnServerLine)
// and sends what it answers; a failed login closes the link, which then
// waits for its next reconnect attempt: the bridge never goes on unlogged.
// After the welcome the account says who the bridge is: "Registered as
// [nick]" and, with an account, "Logged in as [account]".
#pragma once

#include <QObject>
#include <QSslCertificate>
#include <QSslKey>
#include <QTimer>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "link/link_settings.h"
#include "link/sasl.h"

namespace nuvik::link {

class Account : public QObject {
  Q_OBJECT

 public:
  static constexpr int kRegainIntervalMs = 60 * 1000;

  // What one server line asks of the link.
  struct Step {
    std::vector<std::string> send;  // lines to send, without line ends
    std::vector<std::string> say;   // texts for the log (and stderr, headless)
    std::optional<std::string> loginFailure;  // the server's reason: close
  };

  explicit Account(QObject* parent = nullptr);

  // Takes the settings and reads the files they name; a file that cannot
  // be used makes ConnectRefusal() say why.
  void Configure(const LinkSettings& settings);
  // True when any account setting is given.
  bool Active() const { return sasl_ != nullptr || !nick_.empty() || !certificate_.isNull(); }
  // Why the link must not connect ("" when it may): a setting whose file
  // cannot be used, or a client certificate without TLS.
  std::string ConnectRefusal(bool tls) const;
  const QSslCertificate& Certificate() const { return certificate_; }
  const QSslKey& PrivateKey() const { return privateKey_; }

  // The register lines to use in place of `registerLines`: the CAP
  // exchange's first line, the register lines that the account does not
  // replace, then NICK and USER.
  std::vector<std::string> RegisterLines(const std::vector<std::string>& registerLines) const;
  // A new connection: the login begins again, unregistered.
  void Begin();
  Step OnServerLine(std::string_view line);
  // The link is down: nothing is regained until the next welcome.
  void OnLinkDown();

  void SetRegainIntervalMs(int ms) { regainTimer_.setInterval(ms); }
  // The nick the server knows us by since the welcome ("" before it).
  const std::string& CurrentNick() const { return currentNick_; }

 signals:
  // A line the account sends on its own (the NICK that regains the nick).
  void SendLine(const std::string& line);

 private:
  void Regain();
  bool ReplacesRegisterLine(std::string_view line) const;

  std::unique_ptr<SaslLogin> sasl_;
  std::string nick_;
  std::string realName_;
  QSslCertificate certificate_;
  QSslKey privateKey_;
  std::vector<std::string> refusals_;
  bool welcomed_ = false;
  std::string currentNick_;
  std::string account_;
  QTimer regainTimer_;
};

// The texts said after the welcome.
std::string RegisteredAsText(const std::string& nick);
std::string LoggedInAsText(const std::string& account);

}  // namespace nuvik::link
