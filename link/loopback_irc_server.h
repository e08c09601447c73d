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

  // Starts the server and waits until it accepts connections; false with a
  // one-line reason in `error` when it cannot.
  bool Start(std::string* error);
  void Stop();
  std::uint16_t Port() const { return port_; }

 private:
  QTemporaryDir folder_;
  QProcess process_;
  std::uint16_t port_ = 0;
};

}  // namespace nuvik::link
