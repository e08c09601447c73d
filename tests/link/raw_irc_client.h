// A plain IRC client for the tests, to watch a real server from its side:
// it registers, answers the server's PINGs and keeps every line it
// receives. Event driven, so a link in the same thread keeps running while
// a test waits on it.
#pragma once

#include <QTcpSocket>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace nuvik::link::testing {

class RawIrcClient {
 public:
  RawIrcClient();

  // Connects to 127.0.0.1:`port` as `nick` and waits for the welcome (001).
  bool Register(std::uint16_t port, const std::string& nick, int timeoutMs = 20000);
  // Sends one line (CR LF added).
  void Send(const std::string& line);
  // Waits until a received line holds `text`; that line, or "" at time-out.
  std::string WaitForLine(const std::string& text, int timeoutMs = 20000);
  // Waits until `done` holds for the lines received so far.
  bool WaitUntil(const std::function<bool(const std::vector<std::string>&)>& done,
                 int timeoutMs = 20000);
  const std::vector<std::string>& Lines() const { return lines_; }
  bool Connected() const { return socket_.state() == QAbstractSocket::ConnectedState; }
  void Close() { socket_.abort(); }

 private:
  void ReadLines();

  QTcpSocket socket_;
  QByteArray pending_;
  std::vector<std::string> lines_;
};

}  // namespace nuvik::link::testing
