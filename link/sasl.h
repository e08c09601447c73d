// SaslLogin: the CAP and SASL exchange by which the bridge logs in to its
// account before the server registers it. Lines in, lines out: the caller
// sends what it gives (without line ends) and hands it every server line
// until the welcome.
//
//   kFirstLine   "CAP LS 302", sent with the register lines at connect
//   Restart()    a new connection: the exchange begins again
//   OnLine()     the lines that answer one server line:
//                  CAP LS (several lines while a "*" says more come)
//                    -> "CAP REQ :sasl" when sasl is offered
//                  CAP ACK sasl -> "AUTHENTICATE PLAIN" or "EXTERNAL"
//                  AUTHENTICATE + -> the credentials, base64, in pieces
//                    of 400 bytes; a last piece of exactly 400 bytes (or
//                    no credentials at all) is followed by "AUTHENTICATE +"
//                  900 -> the account logged in to (Account())
//                  903 -> "CAP END": logged in
//
// The exchange fails, and Failure() says why, at 902, 904, 905, 906 or 908
// (the server's text of the numeric), when sasl is not offered (not in CAP
// LS, refused with NAK, CAP unknown to the server) and at a welcome that
// comes before the login. A failed exchange sends nothing more: the bridge
// does not go on unlogged, its caller closes the link.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace nuvik::link {

struct IrcMessage;

enum class SaslMechanism {
  kPlain,     // user and password
  kExternal,  // the TLS client certificate says who we are
};

class SaslLogin {
 public:
  enum class State { kNegotiating, kLoggedIn, kFailed };

  // The protocol's limit for one AUTHENTICATE argument.
  static constexpr std::size_t kPieceBytes = 400;
  static constexpr const char* kFirstLine = "CAP LS 302";

  // `user` and `password` are used by PLAIN only.
  SaslLogin(SaslMechanism mechanism, std::string user, std::string password);

  void Restart();
  std::vector<std::string> OnLine(std::string_view line);

  State CurrentState() const { return state_; }
  // Why the exchange failed; "" unless it did.
  const std::string& Failure() const { return failure_; }
  // The account the server says we are logged in to; "" until then.
  const std::string& Account() const { return account_; }

 private:
  std::vector<std::string> OnCap(const IrcMessage& message);
  std::vector<std::string> Credentials() const;
  std::vector<std::string> Fail(std::string reason);

  SaslMechanism mechanism_;
  std::string user_;
  std::string password_;
  State state_ = State::kNegotiating;
  bool saslOffered_ = false;
  std::string failure_;
  std::string account_;
};

// The AUTHENTICATE lines that carry `encoded` (base64) in pieces.
std::vector<std::string> AuthenticateLines(std::string_view encoded);

}  // namespace nuvik::link
