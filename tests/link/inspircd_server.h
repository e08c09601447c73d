// A second real IRC server for the tests: Debian's InspIRCd, started on a
// free loopback port with a configuration of its own. Its connect class
// punishes flooding by disconnection ("Excess Flood": no fake lag, more
// than `kFloodThreshold` lines ahead of one line a second), does no DNS or
// ident lookups and lets several test clients in from 127.0.0.1.
#pragma once

#include <QProcess>
#include <QTemporaryDir>

#include <cstdint>
#include <string>

namespace nuvik::link::testing {

class InspircdServer {
 public:
  static constexpr const char* kServerName = "irc.nuvik.test";
  static constexpr int kFloodThreshold = 10;
  static constexpr int kLocalMax = 16;

  InspircdServer() = default;
  ~InspircdServer();
  InspircdServer(const InspircdServer&) = delete;
  InspircdServer& operator=(const InspircdServer&) = delete;

  // The inspircd program, "" when it is not installed.
  static std::string FindProgram();

  // Writes the configuration (plus `extraConfig`, e.g. <module> tags or a
  // services link, appended as it is), starts `inspircd --nofork` on `port`
  // (a free one when 0) and waits until it accepts connections. False with
  // a one-line reason in `error` (its output included) when it cannot.
  bool Start(std::string* error, const std::string& extraConfig = "", std::uint16_t port = 0);
  // Ends the server (SIGTERM, then SIGKILL) and waits for it.
  void Stop();
  // Kills the server at once, as a crash would.
  void Kill();

  std::uint16_t Port() const { return port_; }
  // The folder of its configuration and its log ("ircd.log", written out in
  // full once the server has ended).
  std::string Folder() const { return folder_.path().toStdString(); }
  std::string ServerLog() const;

 private:
  QTemporaryDir folder_;
  QProcess process_;
  std::uint16_t port_ = 0;
};

}  // namespace nuvik::link::testing
