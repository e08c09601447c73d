#include "link/link.h"

#include <exception>

#include "host/log.h"
#include "host/text.h"
#include "link/bridge.h"
#include "link/log_mask.h"
#include "link/winsock.h"

namespace nuvik::link {

namespace {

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
}

void Link::ShowStatus(const QString& text) {
  if (view_.showStatus) view_.showStatus(text);
}

void Link::LogState() { Log("Info: Socket State = [" + NumberText(winsock_->State()) + "]"); }

void Link::ConnectRequest() {
  RunHandler([this] {
    winsock_->Connect();  // refused unless closed; the lines follow anyway
    Log("Connecting...");
    LogState();
  });
}

void Link::DisconnectRequest() {
  RunHandler([this] {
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
  RunHandler([&] {
    // Sending needs a connection; without one nothing goes out and the log
    // says so instead of recording a send that never happened.
    if (winsock_->SendData(text))
      Log("Sent: [" + MaskSecrets(text) + "]");
    else
      Log("Not sent: [" + MaskSecrets(text) + "]");
    LogState();
  });
}

void Link::OnConnect() {
  RunHandler([this] {
    arrivalMask_.Reset();  // a new connection, a new stream of lines
    ShowStatus(QStringLiteral("Connected"));
    Log("Connected");
    RecordAllInfo();
  });
}

void Link::OnClose() {
  RunHandler([this] {
    ShowStatus(QStringLiteral("Disconnected"));
    Log("Disconnected");
    LogState();
  });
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
    message.append("Recieved: [").append(logged).append("]");
    Log(message);
    LogState();
  });
}

void Link::OnError(int number, const QString& description, int scode, const QString& source) {
  RunHandler([&] {
    const QString status = QStringLiteral("Error ") + source + QStringLiteral(": (") +
                           QString::fromStdString(TrimmedNumberText(number)) +
                           QStringLiteral(",") + QString::fromStdString(TrimmedNumberText(scode)) +
                           QStringLiteral(") ") + description;
    ShowStatus(status);
    Log("Error: [" + status.toStdString() + "]");
    LogState();
  });
}

}  // namespace nuvik::link
