// The handlers of the link: the buttons, the text box and the socket's
// events. Every event goes to "IRC.log" through WriteLog.
#include <QLabel>

#include <exception>

#include "host/log.h"
#include "host/text.h"
#include "link/log_mask.h"
#include "window/outbox_line.h"
#include "window/received_list.h"
#include "window/window.h"
#include "link/winsock.h"

namespace nuvik::window {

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

void Window::LogState() {
  Log("Info: Socket State = [" + NumberText(winsock_->State()) + "]");
}

void Window::OnConnectClick() {
  RunHandler([this] {
    winsock_->Connect();  // refused unless closed; the lines follow anyway
    Log("Connecting...");
    LogState();
  });
}

void Window::OnDisconnectClick() {
  RunHandler([this] {
    winsock_->Close();
    Log("Disconnecting...");
    LogState();
  });
}

void Window::OnAllInfoClick() {
  RunHandler([this] { RecordAllInfo(); });
}

void Window::RecordAllInfo() {
  Log("Info: Local Host Name = [" + winsock_->LocalHostName() + "]");
  Log("Info: Local IP = [" + winsock_->LocalIP() + "]");
  Log("Info: Local Port = [" + NumberText(winsock_->LocalPort()) + "]");
  Log("Info: Remote Host = [" + winsock_->RemoteHost() + "]");
  Log("Info: Remote Host IP = [" + winsock_->RemoteHostIP() + "]");
  Log("Info: Remote Port = [" + NumberText(winsock_->RemotePort()) + "]");
  Log("Info: Socket Handle = [" + NumberText(winsock_->SocketHandle()) + "]");
  LogState();
}

void Window::OnOutboxChange() {
  RunHandler([this] {
    const QByteArray utf8 = outbox_->text().toUtf8();
    const std::string_view text(utf8.constData(), static_cast<std::size_t>(utf8.size()));
    // Sending needs a connection; without one nothing goes out and the log
    // says so instead of recording a send that never happened.
    if (winsock_->SendData(text))
      Log("Sent: [" + MaskSecrets(text) + "]");
    else
      Log("Not sent: [" + MaskSecrets(text) + "]");
    LogState();
  });
}

void Window::OnWinsockConnect() {
  RunHandler([this] {
    arrivalMask_.Reset();  // a new connection, a new stream of lines
    label_->setText(QStringLiteral("Connected"));
    Log("Connected");
    RecordAllInfo();
  });
}

void Window::OnWinsockClose() {
  RunHandler([this] {
    label_->setText(QStringLiteral("Disconnected"));
    Log("Disconnected");
    LogState();
  });
}

void Window::OnWinsockDataArrival() {
  RunHandler([this] {
    received_->AddItem(winsock_->GetData());
    const std::string& data = received_->Item(received_->ListCount() - 1);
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

void Window::OnWinsockError(int number, const QString& description, int scode,
                            const QString& source) {
  RunHandler([&] {
    label_->setText(QStringLiteral("Error ") + source + QStringLiteral(": (") +
                    QString::fromStdString(TrimmedNumberText(number)) + QStringLiteral(",") +
                    QString::fromStdString(TrimmedNumberText(scode)) + QStringLiteral(") ") +
                    description);
    Log("Error: [" + label_->text().toStdString() + "]");
    LogState();
  });
}

}  // namespace nuvik::window
