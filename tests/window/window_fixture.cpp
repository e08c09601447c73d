/*
 * Implements the window test fixtures. WindowTest fixes the FakeHost clock, makes the host's pump
 * run Qt events, and builds the window only after the world, so the window sees the double.
 * LinkTest adds a loopback server on a free port and points the window at it. Controls are looked
 * up by object name through findChild, and waiting goes through QTest::qWaitFor, which keeps the
 * event loop running meanwhile.
 */
#include "window_fixture.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "host/text.h"
#include "support/log_lines.h"
#include "link/event_pump.h"
#include "window/outbox_line.h"
#include "link/winsock.h"

namespace nuvik::window::testing {

std::string LogLine(const std::string& message) { return nuvik::testing::LogLine(kStamp, message); }

std::string LogLines(const std::vector<std::string>& messages) {
  return nuvik::testing::LogLines(kStamp, messages);
}

std::string StateLine(int state) {
  return LogLine("Info: Socket State = [" + NumberText(state) + "]");
}

bool WaitFor(const std::function<bool()>& done, int timeoutMs) {
  return QTest::qWaitFor(done, timeoutMs);
}

WindowTest::WindowTest() {
  // The last field is seconds since midnight: 14*3600 + 7*60 + 9 = 50829, which matches kStamp.
  world_.host.fixedTime = LocalTime{2024, 3, 5, 14, 7, 9, 14 * 3600 + 7 * 60 + 9};
  world_.host.pump = PumpQtEvents;
  window_ = std::make_unique<Window>();
}

// The window is destroyed first, while world_ and its installed host are still alive.
WindowTest::~WindowTest() { window_.reset(); }

std::string WindowTest::Log() const { return world_.Read(world_.InRun("IRC.log")); }

std::string WindowTest::LogSinceMark() const { return Log().substr(mark_); }

QWidget* WindowTest::Control(const char* name) const {
  return window_->findChild<QWidget*>(QString::fromLatin1(name));
}

void WindowTest::Click(const char* button) {
  auto* control = qobject_cast<QPushButton*>(Control(button));
  ASSERT_NE(control, nullptr) << button;
  control->click();
}

void WindowTest::Paste(const QString& text) {
  QGuiApplication::clipboard()->setText(text);
  auto* outbox = qobject_cast<OutboxLine*>(Control("Outbox"));
  ASSERT_NE(outbox, nullptr);
  outbox->paste();
}

LinkTest::LinkTest() {
  EXPECT_TRUE(server_.listen(QHostAddress::LocalHost, 0));
  window_->SetServer({"127.0.0.1", server_.serverPort()});
}

void LinkTest::ConnectToServer() {
  Click("Connect");
  ASSERT_TRUE(WaitFor([&] { return server_.hasPendingConnections(); }));
  peer_ = server_.nextPendingConnection();
  ASSERT_TRUE(WaitFor([&] {
    return qobject_cast<QLabel*>(Control("Label"))->text() == QStringLiteral("Connected");
  }));
}

QByteArray LinkTest::ServerReceives(qsizetype count) {
  QByteArray received;
  // WaitFor's result is ignored: on timeout the bytes gathered so far are returned, and the
  // caller's comparison fails instead.
  WaitFor([&] {
    received += peer_->readAll();
    return received.size() >= count;
  });
  return received;
}

}  // namespace nuvik::window::testing
