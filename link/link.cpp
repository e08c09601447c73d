#include "link/link.h"

#include <QSslCertificate>

#include <exception>

#include "host/log.h"
#include "host/text.h"
#include "link/bridge.h"
#include "host/host.h"
#include "link/log_mask.h"
#include "link/queue_bridge.h"
#include "link/winsock.h"

namespace nuvik::link {

namespace {

// A CA file is a few certificates; more than this is not one.
constexpr std::size_t kMaxCaFileBytes = 4 * 1024 * 1024;

void Log(const std::string& message) { WriteLog(kApplicationName, message); }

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

Link::Link(QObject* parent) : QObject(parent), winsock_(new Winsock(this)) {
  winsock_->setObjectName("Winsock");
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
  if (!settings.tlsCaFile.empty()) LoadCaCertificates(settings.tlsCaFile);
  answerPing_ = settings.answerPing;
  registerLines_ = settings.registerLines;
  if (!settings.bridgeQueues || queue_ != nullptr) return;
  queue_ = new QueueBridge(
      [this](const std::vector<std::string>& texts, const std::vector<std::string>& logged) {
        return SendLoggedBatch(texts, logged);
      },
      this);
  if (UpperCase(Trim(settings.deliverTo)) == UpperCase(kApplicationName))
    Log("Error: [Setting \"Deliver to\" names the bridge itself; nothing is delivered]");
  else
    queue_->SetDeliverTo(Trim(settings.deliverTo));
  if (Result started = queue_->Start(); !started)
    Log("Error: [Queues: " + started.Reason() + "]");
  if (winsock_->State() == Winsock::kConnected) queue_->SetConnected(true);
}

// The CA file is read through the host like every other file; a file that
// gives no certificate is said in the log, and the system's store alone
// then decides (so a private server is refused, not trusted blindly).
void Link::LoadCaCertificates(const std::string& path) {
  Host& host = CurrentHost();
  std::string bytes;
  bool read = false;
  {
    OpenedFile file;
    if (file.Open(path, OpenMode::Read)) {
      read = true;
      std::string block;
      while (bytes.size() < kMaxCaFileBytes && host.ReadBlock(file.Number(), &block, kFileBlockSize))
        bytes += block;
    }
  }
  const QByteArray data(bytes.data(), static_cast<qsizetype>(bytes.size()));
  QList<QSslCertificate> certificates = QSslCertificate::fromData(data, QSsl::Pem);
  if (certificates.isEmpty()) certificates = QSslCertificate::fromData(data, QSsl::Der);
  if (certificates.isEmpty()) {
    Log("Error: [Setting \"Remote TLS CA\": " + std::string(read ? "no certificate in " : "cannot read ") +
        path + "]");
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

bool Link::SendLoggedBatch(const std::vector<std::string>& texts,
                           const std::vector<std::string>& logged) {
  if (texts.empty()) return true;
  std::size_t size = 0;
  for (const std::string& text : texts) size += text.size();
  std::string bytes;
  bytes.reserve(size);
  for (const std::string& text : texts) bytes += text;
  // The socket takes all or nothing; the lines are those that one send
  // after another would log, and sent in one go, they share one stamp.
  if (!winsock_->SendData(bytes)) {
    // Nothing went: the first one says so, as it would have on its own.
    Log("Not sent: [" + logged.front() + "]");
    LogState();
    return false;
  }
  const std::string stamp = LogStamp();
  const std::string state = stamp + StateMessage();
  constexpr std::string_view kSent = "Sent: [";
  std::vector<std::string> lines;
  lines.reserve(2 * texts.size());
  for (const std::string& text : logged) {
    std::string& line = lines.emplace_back();
    line.reserve(stamp.size() + kSent.size() + text.size() + 1);
    line.append(stamp).append(kSent).append(text).append("]");
    lines.push_back(state);
  }
  WriteLogLines(kApplicationName, lines);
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
  RunHandler([this] {
    winsock_->Connect();  // refused unless closed; the lines follow anyway
    if (const int port = winsock_->BoundInstead(); port != 0)
      Log("Local port " + TrimmedNumberText(winsock_->FixedLocalPort()) +
          " in use; bound local port [" + TrimmedNumberText(port) + "]");
    Log("Connecting...");
    LogState();
  });
}

void Link::DisconnectRequest() {
  RunHandler([this] {
    if (queue_ != nullptr) queue_->SetConnected(false);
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

void Link::SendTyped(std::string_view text) {
  // Sending needs a connection; without one nothing goes out and the log
  // says so instead of recording a send that never happened.
  RunHandler([&] { SendLogged(text); });
}

void Link::OnConnect() {
  RunHandler([this] {
    arrivalMask_.Reset();  // a new connection, a new stream of lines
    lines_.Reset();
    ShowStatus(QStringLiteral("Connected"));
    Log("Connected");
    RecordAllInfo();
  });
  RunHandler([this] {
    for (const std::string& line : registerLines_) SendLogged(line + "\r\n");
    if (queue_ != nullptr) queue_->SetConnected(true);
  });
  emit LinkUp();
}

void Link::OnClose() {
  RunHandler([this] {
    if (queue_ != nullptr) queue_->SetConnected(false);
    ShowStatus(QStringLiteral("Disconnected"));
    Log("Disconnected");
    LogState();
  });
  emit LinkDown();
}

void Link::OnDataArrival() {
  RunHandler([this] {
    const std::string data = winsock_->GetData();
    if (view_.listArrival) view_.listArrival(data);
    // The list keeps every byte; the log masks passwords, also in a line
    // that comes in several arrivals.
    const std::string logged = arrivalMask_.Mask(data);
    std::string message;
    message.reserve(logged.size() + 12);
    // "Recieved" is the family's own spelling: readers of IRC.log match it.
    message.append("Recieved: [").append(logged).append("]");
    Log(message);
    LogState();
    TakeLines(data);
  });
}

// The arrival's complete lines: a PING answered, every line delivered.
void Link::TakeLines(const std::string& data) {
  if (!answerPing_ && queue_ == nullptr) return;
  const std::vector<std::string> lines = lines_.Feed(data);
  if (answerPing_)
    for (const std::string& line : lines)
      if (const std::optional<std::string> pong = PongFor(line)) SendLogged(*pong + "\r\n");
  if (queue_ != nullptr) queue_->Deliver(lines, winsock_->RemoteHost());
}

void Link::OnError(int number, const QString& description, int scode, const QString& source) {
  RunHandler([&] {
    const QString status = QStringLiteral("Error ") + source + QStringLiteral(": (") +
                           QString::fromStdString(TrimmedNumberText(number)) +
                           QStringLiteral(",") + QString::fromStdString(TrimmedNumberText(scode)) +
                           QStringLiteral(") ") + description;
    if (queue_ != nullptr) queue_->SetConnected(false);
    ShowStatus(status);
    Log("Error: [" + status.toStdString() + "]");
    LogState();
  });
  emit LinkDown();
}

}  // namespace nuvik::link
