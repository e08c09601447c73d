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

#include <algorithm>
#include <vector>

#include "link/loopback_irc_server.h"
#include "window/received_list.h"
#include "link/winsock.h"
#include "window_fixture.h"

namespace nuvik::window::testing {
namespace {

struct Row {
  const char* name;
  QString text;
  QRect place;
};

class ScreenTest : public WindowTest {
 protected:
  // The pixels of the screen over `place` that are not the control's own
  // picture, where no other control overlaps it (Connect and Disconnect
  // share a row of pixels).
  int PixelsNotDrawnAt(const QRect& place, QWidget* control, const std::vector<Row>& rows) const {
    const QImage own = control->grab().toImage().convertToFormat(shot_.format());
    if (own.size() != place.size()) return place.width() * place.height();
    int differing = 0;
    for (int y = 0; y < place.height(); ++y) {
      for (int x = 0; x < place.width(); ++x) {
        const QPoint at = place.topLeft() + QPoint(x, y);
        const bool shared = std::any_of(rows.begin(), rows.end(), [&](const Row& other) {
          return other.place != place && other.place.contains(at);
        });
        if (!shared && shot_.pixel(at) != own.pixel(x, y)) ++differing;
      }
    }
    return differing;
  }

  QImage shot_;
};

TEST_F(ScreenTest, ConnectedWindowOnARealScreen) {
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
  outbox->clearFocus();  // no blinking text cursor in the picture
  QTest::qWait(500);     // the last rows drawn

  const QRect area = window_->geometry();
  shot_ = window_->screen()
              ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
              .toImage();
  const int dpiX = window_->logicalDpiX();
  const int dpiY = window_->logicalDpiY();
  const auto pixels = [&](int left, int top, int width, int height) {
    return QRect(TwipsToPixels(left, dpiX), TwipsToPixels(top, dpiY), TwipsToPixels(width, dpiX),
                 TwipsToPixels(height, dpiY));
  };
  EXPECT_EQ(window_->windowTitle(), QStringLiteral("NUVIK to IRC bridge v100"));
  EXPECT_EQ(shot_.size(), pixels(0, 0, 6990, 4020).size());

  // Each control at its place with its text, and drawn there on the screen.
  const std::vector<Row> rows = {
      {"Connect", QStringLiteral("Connect"), pixels(120, 120, 1695, 495)},
      {"Disconnect", QStringLiteral("Disconnect"), pixels(120, 600, 1695, 495)},
      {"AllInfo", QStringLiteral("Record all info"), pixels(120, 1200, 1695, 495)},
      {"Label", QStringLiteral("Connected"), pixels(120, 1800, 1695, 2175)},
      {"RecList", QString(), pixels(1920, 120, 5055, 3570)},
      {"Outbox", QStringLiteral("JOIN #nuvik\r\n"), pixels(1920, 3720, 5055, 285)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    QWidget* control = Control(row.name);
    ASSERT_NE(control, nullptr);
    EXPECT_TRUE(control->isVisible());
    EXPECT_EQ(control->geometry(), row.place);
    if (!row.text.isNull()) {
      EXPECT_EQ(control->property("text").toString(), row.text);
    }
    EXPECT_EQ(PixelsNotDrawnAt(row.place, control, rows), 0);
  }
  EXPECT_NE(shot_.copy(rows[0].place), shot_.copy(rows[1].place)) << "the captions are drawn";

  const QString path = qEnvironmentVariableIsSet("NUVIK_SCREENSHOT")
                           ? qEnvironmentVariable("NUVIK_SCREENSHOT")
                           : QStringLiteral("window.png");
  EXPECT_TRUE(shot_.save(path)) << path.toStdString();
}

}  // namespace
}  // namespace nuvik::window::testing
