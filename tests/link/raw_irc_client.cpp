/*
 * Drives a QTcpSocket as a bare IRC client. The constructor ties readyRead to ReadLines, which
 * splits the incoming bytes into lines, answers PINGs and stores every line in lines_. Register,
 * WaitForLine and WaitUntil then wait through WaitFor on conditions over that list, so any line
 * the socket delivered during a wait is seen.
 */
#include "raw_irc_client.h"

#include <QHostAddress>

#include "link_fixture.h"

namespace nuvik::link::testing {

RawIrcClient::RawIrcClient() {
  QObject::connect(&socket_, &QTcpSocket::readyRead, [this] { ReadLines(); });
}

bool RawIrcClient::Register(std::uint16_t port, const std::string& nick, int timeoutMs) {
  socket_.connectToHost(QHostAddress::LocalHost, port);
  if (!WaitFor([this] { return Connected(); }, timeoutMs)) return false;
  Send("NICK " + nick);
  Send("USER " + nick + " 0 * :" + nick);
  // The spaces around 001 match it as its own word in the welcome line; an empty result means the
  // wait timed out.
  return !WaitForLine(" 001 ", timeoutMs).empty();
}

void RawIrcClient::Send(const std::string& line) {
  socket_.write(QByteArray::fromStdString(line + "\r\n"));
  socket_.flush();
}

std::string RawIrcClient::WaitForLine(const std::string& text, int timeoutMs) {
  std::string found;
  // Searches every line stored so far, earlier ones included, and keeps the first match in arrival
  // order.
  WaitUntil(
      [&](const std::vector<std::string>& lines) {
        for (const std::string& line : lines)
          if (line.find(text) != std::string::npos) {
            found = line;
            return true;
          }
        return false;
      },
      timeoutMs);
  return found;
}

bool RawIrcClient::WaitUntil(const std::function<bool(const std::vector<std::string>&)>& done,
                             int timeoutMs) {
  return WaitFor([&] { return done(lines_); }, timeoutMs);
}

void RawIrcClient::ReadLines() {
  pending_ += socket_.readAll();
  qsizetype end;
  // A partial line stays in pending_ until its LF arrives; a CR before the LF is dropped.
  while ((end = pending_.indexOf('\n')) >= 0) {
    std::string line = pending_.left(end).toStdString();
    pending_.remove(0, end + 1);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // "PING :abc" is answered with "PONG :abc" by keeping everything after the five-character
    // prefix; the PING line is still stored.
    if (line.rfind("PING ", 0) == 0) Send("PONG " + line.substr(5));
    lines_.push_back(std::move(line));
  }
}

}  // namespace nuvik::link::testing
