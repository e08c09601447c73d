// Link: the bridge's IRC link, the socket `Winsock` and the handlers of its
// requests and events, each writing its lines to "IRC.log" (log name "IRC").
// The window's buttons and text box call the requests; a headless program
// calls them itself. What a display shows (the status text, the list of
// arrivals) goes to the View, which may be left empty.
//
//   ConnectRequest()     connect, "Connecting...", the state line
//   DisconnectRequest()  close, "Disconnecting...", the state line
//   AllInfoRequest()     the eight information lines
//   SendTyped(text)      send, "Sent: [text]" (masked), the state line
//   socket events        "Connected" + information lines, "Disconnected",
//                        "Recieved: [data]" (masked), "Error: [status text]"
//
// Every handler runs from the event loop and lets nothing escape: a step
// that throws (memory exhausted) is logged as an error and the handler ends.
//
// Configure() adds what the settings ask for (link_settings.h), each off
// unless set: TLS, answering the server's PING ("PONG", logged as a "Sent: ["
// line), the register lines sent at every connect, and the queue bridge
// (queue_bridge.h), which sends after the register lines.
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "link/irc_lines.h"
#include "link/link_settings.h"
#include "link/log_mask.h"
#include "link/server_address.h"

namespace nuvik::link {

class QueueBridge;
class Winsock;

class Link : public QObject {
  Q_OBJECT

 public:
  struct View {
    // The status text: "Connected", "Disconnected" or the error text.
    std::function<void(const QString&)> showStatus;
    // Each arrival, whole, in arrival order.
    std::function<void(const std::string&)> listArrival;
  };

  explicit Link(QObject* parent = nullptr);

  void SetView(View view) { view_ = std::move(view); }
  void SetServer(const ServerAddress& server);
  // The server and the optional behaviour the settings give; problems with
  // them are logged.
  void Configure(const LinkSettings& settings);
  Winsock& Socket() { return *winsock_; }
  const Winsock& Socket() const { return *winsock_; }

  void ConnectRequest();
  void DisconnectRequest();
  void AllInfoRequest();
  void SendTyped(std::string_view text);
  // "Info: Socket State = [" + number text of the state + "]".
  void LogState();
  // Sends a text the bridge itself sends (a PONG, a register line, a queue
  // entry), logged like typed text; false when it could not go out.
  bool SendLogged(std::string_view text);
  // Sends queue entries in one write of the socket, logged as SendLogged
  // logs each (a "Sent: [" and a state line for each, appended to the log in
  // one write); false when they could not go out, logged as SendLogged
  // logs the first. `logged` holds MaskSecrets of each text.
  bool SendLoggedBatch(const std::vector<std::string>& texts,
                       const std::vector<std::string>& logged);

  QueueBridge* Queues() { return queue_; }

 signals:
  // After the handlers of the connect event, and of a close or error event.
  void LinkUp();
  void LinkDown();

 private:
  void OnConnect();
  void OnClose();
  void OnDataArrival();
  void OnError(int number, const QString& description, int scode, const QString& source);
  void RecordAllInfo();
  std::string StateMessage() const;
  void ShowStatus(const QString& text);
  void TakeLines(const std::string& data);
  void LoadCaCertificates(const std::string& path);

  Winsock* winsock_;
  View view_;
  StreamMask arrivalMask_;  // the log's view of this connection's arrivals
  LineAssembler lines_;     // this connection's arrivals as IRC lines
  bool answerPing_ = false;
  std::vector<std::string> registerLines_;
  QueueBridge* queue_ = nullptr;
};

}  // namespace nuvik::link
