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

// What starting any server program on loopback takes (the tests start a
// second kind of server with them):
// `name` found on PATH or in the sbin folders, "" when not installed.
std::string FindServerProgram(const char* name);
// A port free on 127.0.0.1 now, 0 when none can be found.
std::uint16_t FreeLoopbackPort();
// Starts `process` (its program and arguments set) and waits until it
// accepts connections on 127.0.0.1:`port`; false with a one-line reason in
// `error` (and the process ended) when it does not.
bool StartServerProcess(QProcess& process, std::uint16_t port, std::string* error);
// Ends the process: SIGTERM, then SIGKILL when it does not end.
void StopServerProcess(QProcess& process);
// Writes `text` as the server's configuration `fileName` in `folder` (for a
// server on `port`, 0 when no free one was found) and gives its path; false
// with a one-line reason in `error` when it cannot.
bool WriteServerConfiguration(const QTemporaryDir& folder, const QString& fileName,
                              std::uint16_t port, const QByteArray& text, QString* path,
                              std::string* error);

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
  // Kills the server at once, as a crash would (for the tests).
  void Kill();
  std::uint16_t Port() const { return port_; }

 private:
  QTemporaryDir folder_;
  QProcess process_;
  std::uint16_t port_ = 0;
  int pingSeconds_ = 0;
  int pongSeconds_ = 0;
};

}  // namespace nuvik::link
