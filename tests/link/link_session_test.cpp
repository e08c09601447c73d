// The bridging link against real servers and silent ones: registration
// before anything else (a nick in use, InspIRCd's refusal of an early
// JOIN), a kick answered by a rejoin, a server down at start reached at the
// first attempt after it is back, a silent server left for a new
// connection, and PONG ahead of paced lines.
#include <QTest>

#include <algorithm>

#include "data/data.h"
#include "file/file.h"
#include "inspircd_server.h"
#include "link/loopback_irc_server.h"
#include "link/reconnect.h"
#include "link/session.h"
#include "link/winsock.h"
#include "link_fixture.h"
#include "raw_irc_client.h"
#include "support/done.h"

namespace nuvik::link::testing {
namespace {

using nuvik::testing::Done;

constexpr const char* kRegister = "NICK bridge\\nUSER bridge 0 * :NUVIK bridge\\nJOIN #t";

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}

class SessionTest : public LinkTest {
 protected:
  bool LogHolds(const std::string& text, int timeoutMs = 20000) {
    return WaitFor([&] { return Log().find(text) != std::string::npos; }, timeoutMs);
  }
  void Queue(const std::string& text) {
    EXPECT_TRUE(Done(WriteEntry(InRunText("IRC.interface.POF"), text)));
  }
};

TEST_F(SessionTest, NickInUseIsRetriedThenTheChannelAndTheQueueFollowAndAKickIsAnswered) {
  if (LoopbackIrcServer::FindProgram().empty()) GTEST_SKIP() << "ngircd is not installed";
  LoopbackIrcServer server;
  std::string failure;
  ASSERT_TRUE(server.Start(&failure)) << failure;
  RawIrcClient holder, holder2, op;
  ASSERT_TRUE(holder.Register(server.Port(), "bridge"));
  ASSERT_TRUE(holder2.Register(server.Port(), "bridge_"));
  ASSERT_TRUE(op.Register(server.Port(), "op"));
  op.Send("JOIN #t");  // the first in the channel: its operator
  ASSERT_FALSE(op.WaitForLine(" JOIN :#t").empty());

  Queue("PRIVMSG #t :queued before the welcome");
  Configure({{"Bridge queues", "Yes"}, {"Register lines", kRegister}, {"Rejoin delay", "1"}},
            ServerAddress{"127.0.0.1", server.Port()});
  ASSERT_TRUE(ConnectAndWait());
  ASSERT_FALSE(op.WaitForLine(":bridge1!~bridge@127.0.0.1 JOIN :#t").empty()) << Log();
  EXPECT_FALSE(op.WaitForLine(":bridge1!~bridge@127.0.0.1 PRIVMSG #t :queued before").empty());
  const std::string log = Log();
  EXPECT_NE(log.find(LogLine("Nick [bridge] in use; trying [bridge_]") +
                     LogLine("Sent: [NICK bridge_\r\n]")),
            std::string::npos)
      << log;
  EXPECT_NE(log.find(LogLine("Nick [bridge_] in use; trying [bridge1]")), std::string::npos);
  // Nothing but registration before the welcome: no 451 "not registered".
  EXPECT_EQ(log.find(" 451 "), std::string::npos) << log;
  EXPECT_LT(log.find(" 001 bridge1 "), log.find("Sent: [JOIN #t\r\n]"));

  op.Send("KICK #t bridge1 :out");
  ASSERT_TRUE(LogHolds(" KICK #t bridge1 :out"));
  EXPECT_TRUE(op.WaitUntil([](const std::vector<std::string>& lines) {
    return std::count(lines.begin(), lines.end(), ":bridge1!~bridge@127.0.0.1 JOIN :#t") == 2;
  })) << "joined again after the rejoin delay";
}

TEST_F(SessionTest, InspircdSeesTheRegisterLinesJoinAfterItsWelcome) {
  if (InspircdServer::FindProgram().empty()) GTEST_SKIP() << "inspircd is not installed";
  InspircdServer server;
  std::string failure;
  ASSERT_TRUE(server.Start(&failure)) << failure;
  RawIrcClient watcher;
  ASSERT_TRUE(watcher.Register(server.Port(), "watcher"));
  watcher.Send("JOIN #t");
  ASSERT_FALSE(watcher.WaitForLine(" JOIN :#t").empty());

  Queue("PRIVMSG #t :through InspIRCd");
  Configure({{"Bridge queues", "Yes"}, {"Register lines", kRegister}},
            ServerAddress{"127.0.0.1", server.Port()});
  ASSERT_TRUE(ConnectAndWait());
  EXPECT_FALSE(watcher.WaitForLine(":bridge!").empty()) << Log();
  EXPECT_FALSE(watcher.WaitForLine("PRIVMSG #t :through InspIRCd").empty()) << Log();
  EXPECT_EQ(Log().find(" 451 "), std::string::npos) << Log();
}

TEST_F(SessionTest, ServerDownAtStartIsReachedAtTheFirstAttemptAfterItIsBack) {
  if (LoopbackIrcServer::FindProgram().empty()) GTEST_SKIP() << "ngircd is not installed";
  LoopbackIrcServer server;
  QTcpServer probe;  // a port that refuses until the server takes it
  ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
  const std::uint16_t port = probe.serverPort();
  probe.close();
  Configure({{"Bridge queues", "Yes"}, {"Register lines", kRegister}},
            ServerAddress{"127.0.0.1", port});
  Reconnector reconnector(*link_);
  link_->ConnectRequest();
  // Attempts at about 1, 3 and 7 s are refused, each with its own error;
  // the server is back at 10 s and the attempt at about 15 s reaches it.
  QTest::qWait(10000);
  std::string failure;
  ASSERT_TRUE(server.Start(&failure, port)) << failure;
  const std::string refused = Log();  // up to the moment the server accepts
  EXPECT_GE(Count(refused, "| Error: [Error Winsock: (10061,"), 3u) << refused;
  EXPECT_EQ(Count(refused, "| Error: ["), Count(refused, "| Connecting...")) << refused;
  ASSERT_TRUE(LogHolds(" 001 bridge ", 60000)) << Log();
  const std::string after = Log().substr(refused.size());
  EXPECT_EQ(Count(after, "| Connecting..."), 1u) << after;
  EXPECT_EQ(Count(after, "| Error: ["), 0u) << after;
  // A welcome starts the back-off over.
  EXPECT_EQ(reconnector.DelayMs(), Reconnector::kFirstDelayMs);
}

TEST_F(SessionTest, SilentServerIsPingedThenLeftForANewConnection) {
  Configure({{"Bridge queues", "Yes"}, {"Idle ping", "1"}});
  link_->SetAnswerWaitMs(1000);
  QString status;
  link_->SetView({.showStatus = [&](const QString& text) { status = text; }, .listArrival = {}});
  Reconnector reconnector(*link_);
  ConnectToServer();
  // Answered: the link stays.
  ASSERT_NE(ServerReceivesUntil("PING :nuvik-alive-1\r\n").find("PING :nuvik-alive-1\r\n"),
            std::string::npos);
  peer_->write(":irc.test PONG irc.test :nuvik-alive-1\r\n");
  ASSERT_NE(ServerReceivesUntil("PING :nuvik-alive-2\r\n").find("PING :nuvik-alive-2\r\n"),
            std::string::npos);
  EXPECT_EQ(Count(Log(), "No answer"), 0u);
  // Silent: closed a second later, and a new connection comes.
  constexpr std::string_view kNoAnswer = "| No answer from the server for [";
  ASSERT_TRUE(LogHolds(std::string(kNoAnswer), 10000)) << Log();
  // Seconds since the last arrival: the idle time and the wait, or a little
  // more on a busy machine.
  const std::string log = Log();
  const std::size_t at = log.find(kNoAnswer) + kNoAnswer.size();
  EXPECT_GE(std::stoi(log.substr(at)), 2) << log;
  EXPECT_EQ(log.substr(log.find(']', at), 5), "] s\r\n");
  EXPECT_TRUE(status.startsWith(QStringLiteral("No answer from the server for ["))) << "shown too";
  EXPECT_TRUE(LogHolds("| Reconnect attempt 1 in 1 s\r\n"));
  EXPECT_TRUE(WaitFor([&] { return server_.hasPendingConnections(); }, 10000));
  EXPECT_TRUE(LogHolds("| Connected\r\n" , 10000));
}

TEST_F(SessionTest, PongGoesAheadOfPacedLinesAndTypedTextWaitsItsTurn) {
  Configure({{"Bridge queues", "Yes"}, {"Send burst", "2"}, {"Send interval", "400"}});
  ConnectToServer();
  for (int i = 1; i <= 4; ++i) Queue("PRIVMSG #t :" + std::to_string(i));
  ASSERT_NE(ServerReceivesUntil(":2\r\n").find(":2\r\n"), std::string::npos);
  peer_->write("PING :now\r\n");
  EXPECT_TRUE(link_->SendTyped("PRIVMSG #t :typed\r\n"));
  const std::string received = ServerReceivesUntil("typed\r\n", 10000);
  EXPECT_LT(received.find("PONG :now\r\n"), received.find(":3\r\n")) << received;
  EXPECT_LT(received.find(":4\r\n"), received.find("typed\r\n")) << received;
}

// The window's session: plain, a drop stays a drop (as the window always
// was); bridging, it reconnects by itself until Disconnect is clicked.
TEST_F(SessionTest, WindowReconnectsByItselfOnlyWhileBridgingAndUntilDisconnect) {
  for (const bool bridging : {false, true}) {
    SCOPED_TRACE(bridging ? "bridging" : "plain");
    Session session(Session::Face::kWindow);
    Link& link = session.BridgeLink();
    EXPECT_TRUE(Done(Set(settingsFile_, "Bridge queues", bridging ? "Yes" : "No")));
    session.Configure(settingsFile_, ServerAddress{"127.0.0.1", server_.serverPort()});
    const auto connectAndDrop = [&] {
      EXPECT_TRUE(WaitFor([&] { return server_.hasPendingConnections(); }, 10000));
      QTcpSocket* peer = server_.nextPendingConnection();
      EXPECT_TRUE(WaitFor([&] { return link.Connected(); }));
      peer->abort();
      return WaitFor([&] { return !link.Connected(); });
    };
    const std::size_t start = Log().size();
    link.ConnectRequest();
    ASSERT_TRUE(connectAndDrop());
    if (!bridging) {
      QTest::qWait(2500);  // past the first attempt a reconnector would make
      EXPECT_FALSE(server_.hasPendingConnections());
      EXPECT_EQ(Log().find("Reconnect attempt", start), std::string::npos);
      continue;
    }
    ASSERT_TRUE(connectAndDrop()) << "reconnected by itself";
    ASSERT_TRUE(LogHolds("| Reconnect attempt 1 in 1 s\r\n"));
    link.DisconnectRequest();
    QTest::qWait(2500);  // past the planned attempt
    EXPECT_FALSE(server_.hasPendingConnections()) << Log();
  }
}

}  // namespace
}  // namespace nuvik::link::testing
