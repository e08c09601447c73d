// A real window under Xvfb (the xcb platform): the bridge connected to a
// loopback IRC server after a pasted registration, captured from the screen.
// The picture goes to $NUVIK_SCREENSHOT when set (docs/window.png is made so),
// else to window.png in the working directory.
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QScreen>
#include <QTest>

#include "link/loopback_irc_server.h"
#include "window/received_list.h"
#include "link/winsock.h"
#include "window_fixture.h"

namespace nuvik::window::testing {
namespace {

TEST_F(WindowTest, ConnectedWindowOnARealScreen) {
  if (QGuiApplication::platformName() != QStringLiteral("xcb"))
    GTEST_SKIP() << "needs an X display (run under xvfb-run with QT_QPA_PLATFORM=xcb)";
  LoopbackIrcServer server;
  std::string failure;
  if (LoopbackIrcServer::FindProgram().empty()) GTEST_SKIP() << "ngircd is not installed";
  ASSERT_TRUE(server.Start(&failure)) << failure;

  window_->Load(ServerAddress{"127.0.0.1", server.Port()});
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
  Click("Connect");
  ASSERT_TRUE(WaitFor([&] { return window_->Socket().State() == Winsock::kConnected; }));
  Paste(QStringLiteral("NICK nuvik\r\nUSER nuvik 0 * :NUVIK\r\n"));
  ASSERT_TRUE(WaitFor([&] { return window_->Received().rowCount() >= 1; }, 10000));
  // A second change replaces the text: the whole new text is sent.
  auto* outbox = qobject_cast<QLineEdit*>(Control("Outbox"));
  outbox->selectAll();
  Paste(QStringLiteral("JOIN #nuvik\r\n"));
  ASSERT_TRUE(WaitFor([&] { return window_->Received().rowCount() >= 2; }, 10000));
  QTest::qWait(500);  // the last rows drawn

  const QRect area = window_->geometry();
  const QImage shot = window_->screen()->grabWindow(0, area.x(), area.y(), area.width(),
                                                    area.height()).toImage();
  ASSERT_EQ(shot.size(), window_->size());
  EXPECT_NE(shot.pixel(0, 0), shot.pixel(shot.width() / 2, shot.height() / 2))
      << "the capture holds the drawn window, not an empty screen";
  const QString path = qEnvironmentVariableIsSet("NUVIK_SCREENSHOT")
                           ? qEnvironmentVariable("NUVIK_SCREENSHOT")
                           : QStringLiteral("window.png");
  EXPECT_TRUE(shot.save(path)) << path.toStdString();
}

}  // namespace
}  // namespace nuvik::window::testing
