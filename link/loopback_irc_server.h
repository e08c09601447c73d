// A private IRC server on the loopback interface: Debian's ngircd, started
// with a configuration of its own on a free port, for the --demo run and the
// tests. It accepts connections from this computer only and is stopped when
// the object goes.
#pragma once

#include <QProcess>
#include <QTemporaryDir>

#include <cstdint>
#include <string>

namespace nuvik::link {

class LoopbackIrcServer {
 public:
  static constexpr const char* kServerName = "irc.nuvik.test";

  LoopbackIrcServer() = default;
  ~LoopbackIrcServer();
  LoopbackIrcServer(const LoopbackIrcServer&) = delete;
  LoopbackIrcServer& operator=(const LoopbackIrcServer&) = delete;

  // The ngircd program, "" when it is not installed.
  static std::string FindProgram();

  // The server's PING after this many idle seconds, and the wait for the
  // PONG before it drops the client (the server's defaults otherwise).
  void SetPingTimeouts(int pingSeconds, int pongSeconds);

  // Starts the server (on `port`, or a free one when 0) and waits until it
  // accepts connections; false with a one-line reason in `error` when it
  // cannot.
  bool Start(std::string* error, std::uint16_t port = 0);
  void Stop();
  std::uint16_t Port() const { return port_; }

 private:
  QTemporaryDir folder_;
  QProcess process_;
  std::uint16_t port_ = 0;
  int pingSeconds_ = 0;
  int pongSeconds_ = 0;
};

}  // namespace nuvik::link
