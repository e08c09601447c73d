// The headless bridge end to end: nuvik-irc --headless as its own process,
// without a display, against Debian's ngircd on loopback, with a second raw
// IRC client in the channel and the nuvik tool as the family program. The
// server's ping timeouts are set to its shortest (about 5 s each).
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <csignal>
#include <filesystem>
#include <fstream>

#include "data/data.h"
#include "host/text.h"
#include "link/loopback_irc_server.h"
#include "link_fixture.h"
#include "support/done.h"
#include "support/tool.h"

namespace nuvik::link::testing {
namespace {

using nuvik::testing::Done;

// A plain IRC client in the test: registers, joins #t, answers PING.
class RawClient {
 public:
  // The handler is connected before the socket is, so no early bytes are missed; scanned_ marks
  // the first unexamined byte, so each complete CRLF line is examined once and a partial line
  // waits for the rest.
  void Connect(std::uint16_t port, const std::string& nick) {
    QObject::connect(&socket_, &QTcpSocket::readyRead, [this] {
      received_ += socket_.readAll().toStdString();
      std::size_t end;
      while ((end = received_.find("\r\n", scanned_)) != std::string::npos) {
        const std::string line = received_.substr(scanned_, end - scanned_);
        // The token after "PING " comes back unchanged: "PING :x" is answered "PONG :x".
        if (line.starts_with("PING ")) socket_.write(("PONG " + line.substr(5) + "\r\n").c_str());
        scanned_ = end + 2;
      }
    });
    socket_.connectToHost(QHostAddress::LocalHost, port);
    // These lines are written while the connection is still being made; QTcpSocket buffers them
    // and sends them once it connects.
    socket_.write(("NICK " + nick + "\r\nUSER " + nick + " 0 * :test\r\nJOIN #t\r\n").c_str());
  }
  void Send(const std::string& line) { socket_.write((line + "\r\n").c_str()); }
  // This searches everything received since Connect, not only what came since the last call.
  bool Receives(const std::string& text, int timeoutMs = 10000) {
    return WaitFor([&] { return received_.find(text) != std::string::npos; }, timeoutMs);
  }

 private:
  QTcpSocket socket_;
  std::string received_;
  std::size_t scanned_ = 0;
};

class HeadlessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (LoopbackIrcServer::FindProgram().empty())
      GTEST_SKIP() << "ngircd is not installed (apt-get install ngircd): end-to-end test skipped";
    // These tests use the real clock, so log lines are matched on their message text and not on a
    // stamp.
    world_.host.fixedTime.reset();
    settingsFile_ = world_.RunText() + "\\IRC.cfg";
    // Registering the settings file under "IRC settings" in kFileLoc is how the separate bridge
    // process finds it.
    ASSERT_TRUE(Done(Set(kFileLoc, "IRC settings", settingsFile_)));
  }

  void TearDown() override {
    if (bridge_.state() != QProcess::NotRunning) {
      bridge_.kill();
      bridge_.waitForFinished(5000);
    }
  }

  void Settings(const std::map<std::string, std::string>& settings) {
    for (const auto& [key, value] : settings) EXPECT_TRUE(Done(Set(settingsFile_, key, value)));
  }

  // Starts the bridge without a display, as a service would.
  void StartBridge(const QStringList& arguments) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
      environment.remove(QString::fromLatin1(name));
    bridge_.setProcessEnvironment(environment);
    bridge_.setProgram(QStringLiteral(NUVIK_IRC_PATH));
    bridge_.setArguments(QStringList{QStringLiteral("--headless")} + arguments);
    bridge_.start();
    ASSERT_TRUE(bridge_.waitForStarted(5000)) << bridge_.errorString().toStdString();
  }

  // Ends the bridge with a signal; true when it ended by itself with 0.
  bool EndBridge(int signalNumber) {
    ::kill(static_cast<pid_t>(bridge_.processId()), signalNumber);
    return bridge_.waitForFinished(10000) && bridge_.exitStatus() == QProcess::NormalExit &&
           bridge_.exitCode() == 0;
  }

  std::string Log() const { return world_.Read(world_.InRun("IRC.log")); }
  std::size_t Count(const std::string& text) const { return Occurrences(Log(), text); }
  // Counting occurrences lets a caller wait for a second appearance of text that is already in the
  // log.
  bool LogHolds(const std::string& text, std::size_t times = 1, int timeoutMs = 10000) {
    return WaitFor([&] { return Count(text) >= times; }, timeoutMs);
  }

  nuvik::testing::TempWorld world_;
  std::string settingsFile_;
  LoopbackIrcServer server_;
  QProcess bridge_;
};

TEST_F(HeadlessTest, BridgesBothWaysAndOutlivesThePingTimeout) {
  server_.SetPingTimeouts(1, 1);  // raised to the server's shortest
  std::string failure;
  ASSERT_TRUE(server_.Start(&failure)) << failure;
  Settings({{"Remote host", "127.0.0.1:" + std::to_string(server_.Port())},
            {"Bridge queues", "Yes"},
            {"Answer PING", "Yes"},
            {"Deliver to", "Reader"},
            {"Register lines", "NICK bridge\\nUSER bridge 0 * :NUVIK bridge\\nJOIN #t"}});
  StartBridge({});
  // "JOIN :#t" in the log shows that the register lines went out and the server answered the join.
  ASSERT_TRUE(LogHolds("JOIN :#t")) << Log();

  RawClient client;
  client.Connect(server_.Port(), "peer");
  ASSERT_TRUE(client.Receives(" JOIN :#t"));
  const std::string queue = Query(kFileLoc, "IRC interface");
  ASSERT_EQ(queue, world_.RunText() + "\\IRC.interface.POF");
  // An entry written to the queue goes out over the bridge's connection and reaches the peer under
  // the bridge's nick.
  EXPECT_EQ(nuvik::testing::RunTool({"file", "write", queue, "PRIVMSG #t :hello"}).status, 0);
  EXPECT_TRUE(client.Receives(":bridge!~bridge@127.0.0.1 PRIVMSG #t :hello\r\n"));

  client.Send("PRIVMSG #t :hi back");
  std::string reply;
  // Reading "Reader" is polled until an entry holding "hi back" comes; the tool prints the line
  // and then its source, each on its own line.
  WaitFor([&] {
    const nuvik::testing::ToolResult read = nuvik::testing::RunTool({"io", "read", "Reader", "0"});
    if (read.out.find("hi back") != std::string::npos) reply = read.out;
    return !reply.empty();
  });
  EXPECT_EQ(reply, ":peer!~peer@127.0.0.1 PRIVMSG #t :hi back\n127.0.0.1\n");

  // Two rounds of the server's PING answered: unanswered, the first would
  // have ended the link before the second came.
  ASSERT_TRUE(LogHolds("| Sent: [PONG :irc.nuvik.test\r\n]", 2, 30000)) << Log();
  EXPECT_EQ(Count("| Disconnected"), 0u) << Log();
  EXPECT_EQ(Count("| Error: ["), 0u) << Log();
  EXPECT_EQ(nuvik::testing::RunTool({"file", "write", queue, "PRIVMSG #t :still here"}).status, 0);
  EXPECT_TRUE(client.Receives("PRIVMSG #t :still here\r\n"));

  // It says QUIT before it ends, so the server lets the nick go at once.
  ASSERT_TRUE(EndBridge(SIGTERM));
  EXPECT_TRUE(client.Receives(":bridge!~bridge@127.0.0.1 QUIT :"));
  EXPECT_EQ(nuvik::testing::RunTool({"status", "running", "IRC"}).out, "False\n");
  EXPECT_NE(Log().find("| Sent: [QUIT\r\n]\r\n"), std::string::npos) << Log();
  EXPECT_TRUE(Log().ends_with("| Info: Socket State = [ 8]\r\n")) << Log();
}

TEST_F(HeadlessTest, ReconnectsWhenTheServerComesBack) {
  std::string failure;
  ASSERT_TRUE(server_.Start(&failure)) << failure;
  const std::uint16_t port = server_.Port();
  Settings({{"Remote host", "127.0.0.1:" + std::to_string(port)},
            {"Register lines", "NICK bridge\\nUSER bridge 0 * :NUVIK bridge\\nJOIN #t"}});
  StartBridge({});
  ASSERT_TRUE(LogHolds("JOIN :#t")) << Log();

  server_.Stop();
  // The server's stop shows in the log as the first reconnect attempt, one second away.
  ASSERT_TRUE(LogHolds("| Reconnect attempt 1 in 1 s\r\n")) << Log();
  ASSERT_TRUE(server_.Start(&failure, port)) << failure;
  // Two are needed because the first JOIN is still in the log.
  ASSERT_TRUE(LogHolds("JOIN :#t", 2, 20000)) << Log();
  EXPECT_EQ(Count("| Connected\r\n"), 2u);
  ASSERT_TRUE(EndBridge(SIGTERM));
}

TEST_F(HeadlessTest, LogPastItsLimitIsRotatedWhileItRuns) {
  QTcpServer probe;  // a port that refuses: the bridge keeps logging attempts
  ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
  const std::uint16_t port = probe.serverPort();
  // Closing the listener leaves a port with nothing listening, so each connect attempt is refused
  // and logged.
  probe.close();
  Settings({{"Remote host", "127.0.0.1:" + std::to_string(port)}});
  StartBridge({});
  ASSERT_TRUE(LogHolds("| Connecting...\r\n")) << Log();
  const std::string path = world_.InRun("IRC.log");
  {
    std::ofstream log(path, std::ios::binary | std::ios::app);
    const std::string block(1024 * 1024, 'x');
    // Running i from 0 to 64 writes 65 blocks of 1 MiB, just past the 64 MiB that the next check
    // expects in the rotated file.
    for (int i = 0; i <= 64; ++i) log << block;
  }
  ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(path + ".x"); }, 30000));
  EXPECT_GT(std::filesystem::file_size(path + ".x"), 64u * 1024 * 1024);
  ASSERT_TRUE(LogHolds("| Reconnect attempt ", 1, 30000)) << "the log goes on afresh";
  // After rotation the log at the old path starts again and stays small.
  EXPECT_LT(std::filesystem::file_size(path), 1024u * 1024);
  ASSERT_TRUE(EndBridge(SIGTERM));
}

TEST_F(HeadlessTest, DemoRunEndsCleanlyOnSigint) {
  StartBridge({QStringLiteral("--demo")});
  ASSERT_TRUE(WaitFor([&] { return bridge_.canReadLine(); }, 15000));
  const std::string announced = bridge_.readLine().toStdString();
  // The last colon splits "host:port", and stoi stops at the trailing newline.
  const std::size_t colon = announced.rfind(':');
  ASSERT_NE(colon, std::string::npos) << announced;
  const auto port = static_cast<quint16>(std::stoi(announced.substr(colon + 1)));
  ASSERT_TRUE(LogHolds("| Connected\r\n")) << Log();
  EXPECT_EQ(nuvik::testing::RunTool({"status", "running", "IRC"}).out, "True\n");

  ASSERT_TRUE(EndBridge(SIGINT)) << bridge_.readAllStandardError().toStdString();
  EXPECT_EQ(nuvik::testing::RunTool({"status", "running", "IRC"}).out, "False\n");
  QTcpSocket probe;
  probe.connectToHost(QHostAddress::LocalHost, port);
  // A refused connection within 500 ms shows the demo's server ended with the bridge.
  EXPECT_FALSE(probe.waitForConnected(500)) << "the demo server is stopped";
}

TEST(ServiceUnit, PassesSystemdVerification) {
  std::string tool;
  // A nonzero status from "command -v" means the tool is absent.
  if (nuvik::testing::RunCommand("command -v systemd-analyze", &tool) != 0)
    GTEST_SKIP() << "systemd-analyze is not installed";
  // The unit as installed, pointed at the program of this build.
  nuvik::testing::TempWorld world;
  const std::string unit = world.root + "/nuvik-irc.service";
  std::string text = world.Read(NUVIK_SERVICE_UNIT);
  ASSERT_NE(text.find("ExecStart="), std::string::npos);
  // Adding 10 skips "ExecStart=" itself; the program path up to the next space is swapped for this
  // build's path and its arguments are kept.
  const std::size_t start = text.find("ExecStart=") + 10;
  text.replace(start, text.find(' ', start) - start, NUVIK_IRC_PATH);
  world.Write(unit, text);
  std::string output;
  // --man=no leaves out the man page checks, and 2>&1 gathers the warnings into output.
  EXPECT_EQ(nuvik::testing::RunCommand("systemd-analyze verify --man=no " + unit + " 2>&1", &output),
            0)
      << output;
  // The installed unit must start the program with --headless as its only argument.
  EXPECT_NE(text.find(std::string("ExecStart=") + NUVIK_IRC_PATH + " --headless\n"),
            std::string::npos);
}

}  // namespace
}  // namespace nuvik::link::testing
