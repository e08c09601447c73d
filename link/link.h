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
//
// Bridging (the queues either way) makes the link keep its promises to the
// server and the family:
//   - every line it sends goes through one pacer (pacer.h); PONG replies
//     jump it, and the server's PING is always answered;
//   - at connect only the registering lines go (registration.h); the other
//     register lines and then the queue follow the welcome (LinkReady), a
//     refused nick is retried, a kick from a register-lines channel is
//     answered with a JOIN after the rejoin delay;
//   - when nothing arrives for the idle time it pings the server, and when
//     nothing arrives for a minute more it closes (LinkDown) so that the
//     reconnector opens a new connection.
//   - an account (account.h) logs in before the welcome; a failed login
//     closes the link (LinkDown) and the reconnector tries again later;
//     after the welcome the link says who it is (Identified).
// Without bridging none of this runs: typed text goes out at once, as the
// window always sent it.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "link/irc_lines.h"
#include "link/link_settings.h"
#include "link/log_mask.h"
#include "link/registration.h"
#include "link/server_address.h"

namespace nuvik::link {

class Account;
class Pacer;
class Delivery;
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
  // True when the text went out (or, bridging, waits its turn in the pace).
  bool SendTyped(std::string_view text);
  // The link stands (the socket's connect event has come, no drop since).
  bool Connected() const;
  // The settings turned bridging on (see above).
  bool Bridging() const { return bridging_; }
  // Bridging: sends QUIT ahead of anything waiting, so the server frees the
  // nick; nothing when not connected.
  void SendQuit();
  // How long the keep-alive waits for an answer to its PING (a minute;
  // shorter in tests).
  void SetAnswerWaitMs(int ms) { answerWaitMs_ = ms; }
  // "Info: Socket State = [" + number text of the state + "]".
  void LogState();
  // Sends a text the bridge itself sends (a PONG, a register line),
  // logged like typed text; false when it could not go out. Unpaced: the
  // link without bridging.
  bool SendLogged(std::string_view text);

  QueueBridge* Queues() { return queue_; }

 signals:
  // After the handlers of the connect event, and of a close or error event
  // (or a close of the link's own: no nick left, no answer).
  void LinkUp();
  void LinkDown();
  // The server has welcomed the bridge (at connect when there is nothing to
  // register): the queue flows from now on.
  void LinkReady();
  // The Connect and Disconnect buttons (or their callers): the link stays
  // closed from a disconnect until the next connect.
  void ConnectRequested();
  void DisconnectRequested();
  // Who the bridge is on the server, said after the welcome ("Registered
  // as [nick]", "Logged in as [account]"), as written to the log.
  void Identified(const std::string& text);

 private:
  void OnConnect();
  void OnClose();
  void OnDataArrival();
  // "Recieved: [" + the arrival, masked, + "]" and the state line, in one
  // append.
  void LogArrival(std::string_view data);
  void OnError(int number, const QString& description, int scode, const QString& source);
  void RecordAllInfo();
  // Writes bytes and logs the texts given beside them (a "Sent: [" and a
  // state line each, in one append); false, logged, when nothing went.
  bool WriteLogged(const std::string& bytes, const std::vector<std::string>& logged);
  std::string StateMessage() const;
  void ShowStatus(const QString& text);
  void TakeLines(const std::string& data);
  // "Deliver to": the delivery of the server's lines, made once.
  void ConfigureDelivery(const std::string& deliverTo);
  void LoadCaCertificates(const std::string& path);
  // Bridging: each complete line from the server, before it is delivered;
  // true when it was the link's own business (its keep-alive's PONG).
  bool TakeBridgingLine(std::string_view line);
  void BeginBridging();
  void Welcome();
  void SendPaced(const std::string& line);
  void StopBridging();
  // Closes the link on its own account, logged, and says LinkDown.
  void DropLink(const std::string& reason);
  void CheckIdle();
  void ArmKeepAlive(std::int64_t waitMs);

  Winsock* winsock_;
  View view_;
  StreamMask arrivalMask_;  // the log's view of this connection's arrivals
  // The buffers arrivals are read into take turns with the socket's, so a
  // flood is read into memory already in use rather than fresh pages.
  std::string arrivalBuffer_;
  LineAssembler lines_;     // this connection's arrivals as IRC lines
  bool answerPing_ = false;
  std::vector<std::string> registerLines_;
  QueueBridge* queue_ = nullptr;
  Delivery* delivery_ = nullptr;  // with "Deliver to"

  bool bridging_ = false;
  Pacer* pacer_;
  Account* account_;
  Registration registration_;
  int rejoinDelayMs_ = 0;
  unsigned connection_ = 0;  // bumped at every connect: timers of an old one lapse
  // Keep-alive: the last arrival, the PING sent since, the waits.
  QTimer* keepAlive_;
  std::int64_t lastArrivalMs_ = 0;
  std::string aliveToken_;  // the keep-alive PING's token, "" when none waits
  unsigned alivePings_ = 0;
  int idlePingMs_ = 0;
  int answerWaitMs_ = 60 * 1000;
};

}  // namespace nuvik::link
