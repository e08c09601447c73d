// End to end with a real IRC server: Debian's ngircd on loopback with its
// own configuration. The bridge connects, a pasted NICK/USER pair gets the
// server's welcome, "Record all info" shows the connection, Disconnect
// closes it.
#include <QLabel>

#include "host/text.h"
#include "link/loopback_irc_server.h"
#include "window/received_list.h"
#include "link/winsock.h"
#include "window_fixture.h"

namespace nuvik::window::testing {
namespace {

class IrcServerTest : public WindowTest {
 protected:
  // Skips the test when ngircd is missing; otherwise the server must start, and the window is
  // pointed at its port before any click.
  void SetUp() override {
    if (LoopbackIrcServer::FindProgram().empty())
      GTEST_SKIP() << "ngircd is not installed (apt-get install ngircd): end-to-end test skipped";
    std::string failure;
    ASSERT_TRUE(server_.Start(&failure)) << failure;
    window_->SetServer({"127.0.0.1", server_.Port()});
  }

  // Matches text as a substring of any received item, because one arrival, and so one item, can
  // hold several lines.
  bool ListHolds(const std::string& text) {
    const ReceivedList& list = window_->Received();
    for (int i = 0; i < list.ListCount(); ++i)
      if (list.Item(i).find(text) != std::string::npos) return true;
    return false;
  }

  LoopbackIrcServer server_;
};

TEST_F(IrcServerTest, PastedRegistrationGetsTheWelcome) {
  Click("Connect");
  ASSERT_TRUE(WaitFor([&] { return window_->Socket().State() == Winsock::kConnected; }));
  auto* label = qobject_cast<QLabel*>(Control("Label"));
  ASSERT_TRUE(WaitFor([&] { return label->text() == QStringLiteral("Connected"); }));

  // Both registration lines go in a single paste, so they are sent as one text, and the server
  // answers with its 001 welcome.
  Paste(QStringLiteral("NICK tester\r\nUSER tester 0 * :NUVIK test\r\n"));
  const std::string welcome = ":irc.nuvik.test 001 tester :Welcome";
  ASSERT_TRUE(WaitFor([&] { return ListHolds(welcome); }, 10000)) << Log();
  EXPECT_NE(Log().find(LogLine("Sent: [NICK tester\r\nUSER tester 0 * :NUVIK test\r\n]")),
            std::string::npos);
  EXPECT_NE(Log().find("| Recieved: [" + welcome), std::string::npos);

  Mark();
  Click("AllInfo");
  const std::string info = LogSinceMark();
  const std::string port = NumberText(static_cast<int>(server_.Port()));
  EXPECT_NE(info.find(LogLine("Info: Local IP = [127.0.0.1]")), std::string::npos) << info;
  // The local port is 10109 whatever the server's port is, as the link tests also show.
  EXPECT_NE(info.find(LogLine("Info: Local Port = [ 10109]")), std::string::npos) << info;
  EXPECT_NE(info.find(LogLine("Info: Remote Host = [127.0.0.1]")), std::string::npos) << info;
  EXPECT_NE(info.find(LogLine("Info: Remote Host IP = [127.0.0.1]")), std::string::npos) << info;
  EXPECT_NE(info.find(LogLine("Info: Remote Port = [" + port + "]")), std::string::npos) << info;
  // The report ends with the state line, which is 7 while connected.
  EXPECT_TRUE(info.ends_with(StateLine(7))) << info;

  Mark();
  Click("Disconnect");
  // Disconnect logs exactly these two lines and takes the socket back to closed, which is logged
  // as state 0.
  EXPECT_EQ(LogSinceMark(), LogLine("Disconnecting...") + StateLine(0));
  EXPECT_EQ(window_->Socket().State(), Winsock::kClosed);
}

}  // namespace
}  // namespace nuvik::window::testing
