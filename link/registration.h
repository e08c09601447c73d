// Registration: what the bridging link says when a connection opens, and
// what it makes of the server's answers, so that nothing but registration
// reaches the server before its welcome (001).
//
//   Begin()         a new connection: the lines of "Register lines" that
//                   register (PASS, CAP, NICK, USER), to send at once
//   OnServerLine()  every line from the server, in order. Before the
//                   welcome: a nick refused (432, 433, 436, 437) is tried
//                   again as nick_, then nick1 ... nick8, and after the last
//                   the answer says to give up (close, reconnect later); the
//                   welcome says so, with the other register lines (JOIN, a
//                   NickServ IDENTIFY) to send then. After it: the nick is
//                   followed through changes, and a kick from a channel the
//                   register lines joined asks for that JOIN again.
//
// Without a NICK line there is no registration to wait for: Waits() is
// false and everything may go at connect. Account logins (SASL) hook in
// here: they add lines to Begin() and answer lines before the welcome.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace nuvik::link {

// One IRC line taken apart: tags and prefix dropped, the command in upper
// case, the parameters with the trailing one's ":" removed.
struct IrcMessage {
  std::string source;  // the prefix's nick (or server), "" when none
  std::string command;
  std::vector<std::string> params;
};
IrcMessage ParseIrcMessage(std::string_view line);
// The command of a line as it stands (any case), found as ParseIrcMessage
// finds it but without taking the line apart: for the handlers of every
// server line, which care about a few commands only.
std::string_view CommandWord(std::string_view line);
// Whether the line's command is one of `commands` (given in upper case).
bool HasCommand(std::string_view line, std::initializer_list<std::string_view> commands);

class Registration {
 public:
  // The retries after the nick itself: nick_, nick1 ... nick8.
  static constexpr int kNickRetries = 9;

  explicit Registration(const std::vector<std::string>& registerLines = {});

  std::vector<std::string> Begin();
  bool Waits() const { return !nick_.empty(); }
  bool Welcomed() const { return welcomed_; }
  const std::string& Nick() const { return current_; }

  struct Answer {
    std::vector<std::string> send;  // lines to send now (without line ends)
    std::string log;                // a line for the log, "" for none
    bool welcomed = false;          // the welcome: send AfterWelcome() now
    bool giveUp = false;            // no nick left: close and reconnect
    std::string rejoin;             // a JOIN to send after the rejoin delay
  };
  Answer OnServerLine(std::string_view line);

  // The register lines that wait for the welcome, in their order.
  const std::vector<std::string>& AfterWelcome() const { return afterWelcome_; }

 private:
  std::string RejoinLine(const std::string& channel) const;

  std::vector<std::string> atConnect_;
  std::vector<std::string> afterWelcome_;
  std::string nick_;     // the nick the register lines ask for
  std::string current_;  // the nick tried or held on this connection
  int retries_ = 0;
  bool welcomed_ = false;
};

}  // namespace nuvik::link
