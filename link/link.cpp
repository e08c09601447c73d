#include "link/link.h"

#include <QDeadlineTimer>
#include <QSslCertificate>

#include <cstdio>
#include <exception>

#include "host/log.h"
#include "host/text.h"
#include "host/trust.h"
#include "link/bridge.h"
#include "host/host.h"
#include "link/account.h"
#include "link/log_mask.h"
#include "link/pacer.h"
#include "link/delivery.h"
#include "link/queue_bridge.h"
#include "link/winsock.h"

namespace nuvik::link {

namespace {

// A CA file is a few certificates; more than this is not one.
constexpr const char* kTlsOffForRun = "TLS is off for this run (--server irc://)";

void Log(const std::string& message) {
  IgnoreBestEffort(WriteLog(kApplicationName, message), "the link's own log");
}

std::int64_t NowMs() { return QDeadlineTimer::current().deadline(); }

// The keep-alive PING's token, numbered; its PONG is the link's own and
// reaches no one else.
constexpr const char* kAliveToken = "nuvik-alive-";

// A handler runs from the event loop: nothing may escape it. A step that
// throws (memory exhausted) is recorded and the handler ends.
template <typename Steps>
void RunHandler(Steps steps) {
  try {
    steps();
  } catch (const std::exception& failure) {
    try {
      Log(std::string("Error: [") + failure.what() + "]");
    } catch (...) {
    }
  }
}

}  // namespace

Link::Link(QObject* parent)
    : QObject(parent),
      winsock_(new Winsock(this)),
      pacer_(new Pacer(
          [this](const std::string& bytes, const std::vector<std::string>& logged) {
            return WriteLogged(bytes, logged);
          },
          this)),
      account_(new Account(this)),
      keepAlive_(new QTimer(this)) {
  winsock_->setObjectName("Winsock");
  connect(account_, &Account::SendLine, this, [this](const std::string& line) {
    if (Connected()) RunHandler([&] { SendPaced(line); });
  });
  keepAlive_->setSingleShot(true);
  connect(keepAlive_, &QTimer::timeout, this, [this] { RunHandler([this] { CheckIdle(); }); });
  winsock_->SetRemoteHost(kDefaultRemoteHost);
  connect(winsock_, &Winsock::Connected, this, &Link::OnConnect);
  connect(winsock_, &Winsock::Closed, this, &Link::OnClose);
  connect(winsock_, &Winsock::DataArrival, this, &Link::OnDataArrival);
  connect(winsock_, &Winsock::Error, this, &Link::OnError);
}

void Link::SetServer(const ServerAddress& server) {
  winsock_->SetRemoteHost(server.host);
  winsock_->SetRemotePort(server.port);
  winsock_->SetTls(server.tls);
}

void Link::Configure(const LinkSettings& settings) {
  SetServer(settings.server);
  for (const std::string& problem : settings.problems) Log("Error: [" + problem + "]");
  for (const std::string& warning : settings.warnings) Log(warning);
  if (settings.tlsOffForRun) {
    Log(kTlsOffForRun);
    std::fprintf(stderr, "nuvik-irc: %s\n", kTlsOffForRun);
  }
  if (!settings.tlsCaFile.empty()) LoadCaCertificates(settings.tlsCaFile);
  answerPing_ = settings.answerPing;
  registerLines_ = settings.registerLines;
  bridging_ = link::Bridging(settings);
  account_->Configure(settings);
  winsock_->SetClientCertificate(account_->Certificate(), account_->PrivateKey());
  registration_ =
      Registration(bridging_ ? account_->RegisterLines(registerLines_) : std::vector<std::string>{});
  pacer_->SetPace(settings.sendBurst, settings.sendIntervalMs);
  idlePingMs_ = settings.idlePingSeconds * 1000;
  rejoinDelayMs_ = settings.rejoinDelaySeconds * 1000;
  ConfigureDelivery(settings.deliverTo);
  if (!settings.bridgeQueues || queue_ != nullptr) return;
  queue_ = new QueueBridge(
      [this](const std::vector<std::string>& texts, const std::vector<std::string>& logged) {
        if (!Connected()) return false;
        return pacer_->Send(texts, logged);
      },
      this);
  if (Result started = queue_->Start(); !started)
    Log("Error: [Queues: " + started.Reason() + "]");
  if (Connected() && (!registration_.Waits() || registration_.Welcomed()))
    queue_->SetConnected(true);
}

void Link::ConfigureDelivery(const std::string& deliverTo) {
  const std::string application = Trim(deliverTo);
  if (application.empty() || delivery_ != nullptr) return;
  if (UpperCase(application) == UpperCase(kApplicationName)) {
    Log("Error: [Setting \"Deliver to\" names the bridge itself; nothing is delivered]");
    return;
  }
  delivery_ = new Delivery(application, this);
  connect(delivery_, &Delivery::ReadingPaused, winsock_, &Winsock::PauseReading);
}

// The CA file is read through the host like every other file, and only
// when it passes the trust rule (a CA another user can change would let
// them stand in for any server). A file refused, or that gives no
// certificate, is said in the log, and the system's store alone then
// decides (so a private server is refused, not trusted blindly).
void Link::LoadCaCertificates(const std::string& path) {
  std::string bytes;
  if (Result read = ReadTrustedFile({"Remote TLS CA", ""}, path, &bytes); !read) {
    Log("Error: [" + read.Reason() + "]");
    return;
  }
  const QByteArray data(bytes.data(), static_cast<qsizetype>(bytes.size()));
  QList<QSslCertificate> certificates = QSslCertificate::fromData(data, QSsl::Pem);
  if (certificates.isEmpty()) certificates = QSslCertificate::fromData(data, QSsl::Der);
  if (certificates.isEmpty()) {
    Log("Error: [Setting \"Remote TLS CA\": no certificate in " + path + "]");
    return;
  }
  winsock_->AddCaCertificates(certificates);
}

bool Link::SendLogged(std::string_view text) {
  const bool sent = winsock_->SendData(text);
  Log((sent ? "Sent: [" : "Not sent: [") + MaskSecrets(text) + "]");
  LogState();
  return sent;
}

// The socket takes all or nothing; the lines are those that one send after
// another would log, and sent in one go, they share one stamp.
bool Link::WriteLogged(const std::string& bytes, const std::vector<std::string>& logged) {
  if (!winsock_->SendData(bytes)) {
    // Nothing went: the first one says so, as it would have on its own.
    if (!logged.empty()) Log("Not sent: [" + logged.front() + "]");
    LogState();
    return false;
  }
  if (logged.empty()) return true;
  const std::string stamp = LogStamp();
  const std::string state = stamp + StateMessage();
  constexpr std::string_view kSent = "Sent: [";
  std::vector<std::string> lines;
  lines.reserve(2 * logged.size());
  for (const std::string& text : logged) {
    std::string& line = lines.emplace_back();
    line.reserve(stamp.size() + kSent.size() + text.size() + 1);
    line.append(stamp).append(kSent).append(text).append("]");
    lines.push_back(state);
  }
  IgnoreBestEffort(WriteLogLines(kApplicationName, lines), "the link's own log");
  return true;
}

void Link::ShowStatus(const QString& text) {
  if (view_.showStatus) view_.showStatus(text);
}

std::string Link::StateMessage() const {
  return "Info: Socket State = [" + NumberText(winsock_->State()) + "]";
}

void Link::LogState() { Log(StateMessage()); }

void Link::ConnectRequest() {
  emit ConnectRequested();
  RunHandler([this] {
    // An account that cannot log in as set keeps the link closed: nothing
    // is sent unlogged, nor a client certificate's key offered in the clear.
    if (const std::string refusal = account_->ConnectRefusal(winsock_->Tls()); !refusal.empty()) {
      Log("Error: [" + refusal + "; not connecting]");
      return;
    }
    winsock_->Connect();  // refused unless closed; the lines follow anyway
    if (const int port = winsock_->BoundInstead(); port != 0)
      Log("Local port " + TrimmedNumberText(winsock_->FixedLocalPort()) +
          " in use; bound local port [" + TrimmedNumberText(port) + "]");
    Log("Connecting...");
    LogState();
  });
}

void Link::DisconnectRequest() {
  emit DisconnectRequested();
  RunHandler([this] {
    StopBridging();
    winsock_->Close();
    Log("Disconnecting...");
    LogState();
  });
}

void Link::AllInfoRequest() {
  RunHandler([this] { RecordAllInfo(); });
}

void Link::RecordAllInfo() {
  Log("Info: Local Host Name = [" + winsock_->LocalHostName() + "]");
  Log("Info: Local IP = [" + winsock_->LocalIP() + "]");
  Log("Info: Local Port = [" + NumberText(winsock_->LocalPort()) + "]");
  Log("Info: Remote Host = [" + winsock_->RemoteHost() + "]");
  Log("Info: Remote Host IP = [" + winsock_->RemoteHostIP() + "]");
  Log("Info: Remote Port = [" + NumberText(winsock_->RemotePort()) + "]");
  Log("Info: Socket Handle = [" + NumberText(winsock_->SocketHandle()) + "]");
  LogState();
}

bool Link::SendTyped(std::string_view text) {
  // Sending needs a connection; without one nothing goes out and the log
  // says so instead of recording a send that never happened.
  bool sent = false;
  RunHandler([&] {
    if (!bridging_ || !Connected()) {
      sent = SendLogged(text);
      return;
    }
    const std::string whole(text);
    sent = pacer_->Send({whole}, {MaskSecrets(whole)});
  });
  return sent;
}

bool Link::Connected() const { return winsock_->State() == Winsock::kConnected; }

void Link::SendQuit() {
  RunHandler([this] {
    if (!bridging_ || !Connected()) return;
    pacer_->Clear();
    (void)pacer_->SendNow("QUIT\r\n", "QUIT\r\n");  // a link already gone has nothing to end
  });
}

void Link::OnConnect() {
  RunHandler([this] {
    arrivalMask_.Reset();  // a new connection, a new stream of lines
    lines_.Reset();
    ShowStatus(QStringLiteral("Connected"));
    Log("Connected");
    RecordAllInfo();
  });
  ++connection_;
  RunHandler([this] {
    if (bridging_) {
      BeginBridging();
      return;
    }
    for (const std::string& line : registerLines_) SendLogged(line + "\r\n");
    if (queue_ != nullptr) queue_->SetConnected(true);
  });
  emit LinkUp();
  if (!bridging_ || !registration_.Waits()) emit LinkReady();
}

void Link::BeginBridging() {
  lastArrivalMs_ = NowMs();
  aliveToken_.clear();
  if (idlePingMs_ > 0) ArmKeepAlive(idlePingMs_);
  account_->Begin();
  for (const std::string& line : registration_.Begin()) SendPaced(line);
  if (!registration_.Waits()) Welcome();
}

// The welcome: the rest of the register lines, then the queue.
void Link::Welcome() {
  for (const std::string& line : registration_.AfterWelcome()) SendPaced(line);
  if (queue_ != nullptr) queue_->SetConnected(true);
}

void Link::SendPaced(const std::string& line) {
  const std::string text = line + "\r\n";
  // A write that fails says so itself ("Not sent: ["); the link's own event ends it.
  (void)pacer_->Send({text}, {MaskSecrets(text)});
}

void Link::StopBridging() {
  if (queue_ != nullptr) queue_->SetConnected(false);
  pacer_->Clear();
  keepAlive_->stop();
  aliveToken_.clear();
  account_->OnLinkDown();
}

void Link::DropLink(const std::string& reason) {
  ++connection_;  // the rest of what came on this connection is not taken
  ShowStatus(QString::fromStdString(reason));
  Log(reason);
  StopBridging();
  winsock_->Close();
  LogState();
  emit LinkDown();
}

void Link::ArmKeepAlive(std::int64_t waitMs) {
  keepAlive_->start(static_cast<int>(std::max<std::int64_t>(waitMs, 0)));
}

// Runs when the keep-alive's time is up; arrivals since then only moved
// the time on, so the timer is not restarted at every arrival.
void Link::CheckIdle() {
  if (!Connected()) return;
  const std::int64_t silentMs = NowMs() - lastArrivalMs_;
  if (silentMs < idlePingMs_) {
    aliveToken_.clear();  // the server spoke since any PING of ours
    ArmKeepAlive(idlePingMs_ - silentMs);
    return;
  }
  if (aliveToken_.empty()) {
    aliveToken_ = kAliveToken + std::to_string(++alivePings_);
    const std::string ping = "PING :" + aliveToken_ + "\r\n";
    (void)pacer_->SendNow(ping, ping);  // a failed write ends the link by its own event
    ArmKeepAlive(idlePingMs_ + answerWaitMs_ - silentMs);
    return;
  }
  if (silentMs < idlePingMs_ + answerWaitMs_) {
    ArmKeepAlive(idlePingMs_ + answerWaitMs_ - silentMs);
    return;
  }
  DropLink("No answer from the server for [" + TrimmedNumberText(silentMs / 1000) + "] s");
}

void Link::OnClose() {
  RunHandler([this] {
    StopBridging();
    ShowStatus(QStringLiteral("Disconnected"));
    Log("Disconnected");
    LogState();
  });
  emit LinkDown();
}

void Link::OnDataArrival() {
  RunHandler([this] {
    // Taken out while in use, so that a handler run meanwhile (by a wait
    // that pumps events) reads into a buffer of its own.
    std::string data = std::move(arrivalBuffer_);
    winsock_->GetData(data);
    lastArrivalMs_ = NowMs();
    if (view_.listArrival) view_.listArrival(data);
    LogArrival(data);
    TakeLines(data);
    arrivalBuffer_ = std::move(data);
  });
}

// The list keeps every byte; the log masks passwords, also in a line that
// comes in several arrivals. The record is written from where the arrival
// lies: a flood's arrivals of megabytes are not copied to be logged.
void Link::LogArrival(std::string_view data) {
  const std::string stamp = LogStamp();
  const std::string state = StateMessage();
  // "Recieved" is the family's own spelling: readers of IRC.log match it.
  std::vector<std::string_view> pieces{stamp, "Recieved: ["};
  arrivalMask_.Mask(data, pieces);
  pieces.insert(pieces.end(), {"]", kLineEnd, stamp, state, kLineEnd});
  IgnoreBestEffort(WriteLogPieces(kApplicationName, pieces), "the link's own log");
}

// The arrival's complete lines: a PING answered, every line delivered.
void Link::TakeLines(const std::string& data) {
  if (!answerPing_ && !bridging_) return;
  if (!bridging_) {
    lines_.Take(data, [this](std::string_view line, bool) {
      if (const std::optional<std::string> pong = PongFor(line)) SendLogged(*pong + "\r\n");
    });
    return;
  }
  // The lines the bridge itself takes are not delivered; the rest keep
  // their marks of being cut. Once the link is dropped, the rest of the
  // arrival is not taken; what came before the drop is delivered.
  const unsigned connection = connection_;
  const std::string source = winsock_->RemoteHost();
  lines_.Take(data, [&](std::string_view line, bool cut) {
    if (connection != connection_) return;
    // The queue's confirming PONGs are its own, not the family's.
    if (TakeBridgingLine(line) || connection != connection_ ||
        (queue_ != nullptr && queue_->OnServerLine(line)))
      return;
    if (delivery_ != nullptr) delivery_->Add(line, cut, source);
  });
  if (delivery_ != nullptr) delivery_->Deliver();
}

bool Link::TakeBridgingLine(std::string_view line) {
  if (const std::optional<std::string> pong = PongFor(line)) {
    const std::string text = *pong + "\r\n";
    (void)pacer_->SendNow(text, MaskSecrets(text));  // a failed write ends the link by its own event
  }
  if (alivePings_ != 0 && line.find(kAliveToken) != std::string::npos) {
    const IrcMessage message = ParseIrcMessage(line);
    if (message.command == "PONG" && !message.params.empty() &&
        message.params.back().starts_with(kAliveToken))
      return true;
  }
  const Account::Step step = account_->OnServerLine(line);
  if (step.loginFailure) {
    DropLink("SASL login failed: " + *step.loginFailure);
    return false;
  }
  for (const std::string& text : step.send) SendPaced(text);
  for (const std::string& text : step.say) {
    Log(text);
    emit Identified(text);
  }
  const Registration::Answer answer = registration_.OnServerLine(line);
  if (answer.giveUp) {
    DropLink(answer.log);
    return false;
  }
  if (!answer.log.empty()) Log(answer.log);
  for (const std::string& text : answer.send) SendPaced(text);
  if (answer.welcomed) {
    Welcome();
    emit LinkReady();
  }
  if (!answer.rejoin.empty() && rejoinDelayMs_ > 0) {
    QTimer::singleShot(rejoinDelayMs_, this, [this, connection = connection_, rejoin = answer.rejoin] {
      if (connection == connection_ && Connected()) RunHandler([&] { SendPaced(rejoin); });
    });
  }
  return false;
}

void Link::OnError(int number, const QString& description, int scode, const QString& source) {
  RunHandler([&] {
    const QString status = QStringLiteral("Error ") + source + QStringLiteral(": (") +
                           QString::fromStdString(TrimmedNumberText(number)) +
                           QStringLiteral(",") + QString::fromStdString(TrimmedNumberText(scode)) +
                           QStringLiteral(") ") + description;
    StopBridging();
    ShowStatus(status);
    Log("Error: [" + status.toStdString() + "]");
    LogState();
  });
  emit LinkDown();
}

}  // namespace nuvik::link
