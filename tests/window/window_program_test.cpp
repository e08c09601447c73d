// The program nuvik-irc as a person starts it, in a temporary world: the
// message without a display, a start without toolkit warnings, --connect
// and --demo. The runs (suite ProgramRunTest) take a second or more each.
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "data/data.h"
#include "file/file.h"
#include "link/loopback_irc_server.h"
#include "support/temp_world.h"
#include "window_fixture.h"

namespace nuvik::window::testing {
namespace {

class ProgramTest : public ::testing::Test {
 protected:
  ProgramTest() {
    // The world's NUVIK_* variables are in this process's environment now.
    environment_ = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"XDG_RUNTIME_DIR", "DISPLAY", "WAYLAND_DISPLAY", "NUVIK_WINDOW_STYLE"})
      environment_.remove(QString::fromLatin1(name));
    environment_.insert("XDG_STATE_HOME", QString::fromStdString(world_.root + "/state"));
    environment_.insert("QT_QPA_PLATFORM", "offscreen");
    program_.setProgram(NUVIK_IRC_PATH);
  }
  ~ProgramTest() override {
    if (program_.state() != QProcess::NotRunning) {
      program_.kill();
      program_.waitForFinished();
    }
  }

  void Start(const QStringList& arguments) {
    program_.setProcessEnvironment(environment_);
    program_.setArguments(arguments);
    program_.start();
    ASSERT_TRUE(program_.waitForStarted());
  }
  // Ends the program as a session end does, and gives its stderr.
  std::string Stop() {
    program_.terminate();
    EXPECT_TRUE(program_.waitForFinished(10000));
    EXPECT_EQ(program_.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program_.exitCode(), 0);
    return program_.readAllStandardError().toStdString();
  }
  std::string Log() const { return world_.Read(world_.InRun("IRC.log")); }
  // The texts of the log's first `count` lines, without their time stamps.
  std::vector<std::string> FirstMessages(std::size_t count) const {
    const std::string log = Log();
    std::vector<std::string> messages;
    for (std::size_t at = 0; messages.size() < count && at < log.size();) {
      const std::size_t bar = log.find("| ", at);
      const std::size_t end = log.find("\r\n", bar);
      if (bar == std::string::npos || end == std::string::npos) break;
      messages.push_back(log.substr(bar + 2, end - bar - 2));
      at = end + 2;
    }
    return messages;
  }
  bool LogHolds(const std::string& text, int timeoutMs = 10000) {
    return WaitFor([&] { return Log().find(text) != std::string::npos; }, timeoutMs);
  }

  nuvik::testing::TempWorld world_;
  QProcessEnvironment environment_;
  QProcess program_;
};

class ProgramRunTest : public ProgramTest {};

TEST_F(ProgramTest, WithoutADisplayItSaysHowToStartItWithTheSameArguments) {
  environment_.remove("QT_QPA_PLATFORM");
  struct Row {
    QStringList arguments;
    const char* repeated;
  };
  const Row rows[] = {
      {{}, ""},
      {{"--demo", "--send-on-enter"}, " --demo --send-on-enter"},
      {{"--server", "[::1]:6697", "--connect"}, " --server '[::1]:6697' --connect"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.repeated);
    Start(row.arguments);
    ASSERT_TRUE(program_.waitForFinished(10000));
    EXPECT_EQ(program_.exitCode(), 1);
    EXPECT_EQ(program_.readAllStandardError().toStdString(),
              std::string("nuvik-irc: no display to show the window on (DISPLAY is not set); run "
                          "it in a desktop session, or without one as: xvfb-run -a nuvik-irc") +
                  row.repeated + "\n");
  }
}

TEST_F(ProgramRunTest, ConnectOpensTheLinkAtStartWithoutToolkitWarnings) {
  QTcpServer server;
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
  Start({"--server", QStringLiteral("127.0.0.1:%1").arg(server.serverPort()), "--connect"});
  ASSERT_TRUE(WaitFor([&] { return server.hasPendingConnections(); }, 10000));
  EXPECT_EQ(server.nextPendingConnection()->peerPort(), 10109);
  ASSERT_TRUE(LogHolds("| Connected\r\n"));
  const std::string errors = Stop();
  EXPECT_EQ(errors.find("QStandardPaths"), std::string::npos) << errors;
  EXPECT_EQ(errors.find("XDG_RUNTIME_DIR"), std::string::npos) << errors;

  // The first lines: the start-up's state line, then the connect request.
  EXPECT_EQ(FirstMessages(4),
            (std::vector<std::string>{"Info: Socket State = [ 0]", "Connecting...",
                                      "Info: Socket State = [ 6]", "Connected"}));

  struct stat runtime {};
  ASSERT_EQ(::lstat((world_.root + "/state/nuvik/runtime").c_str(), &runtime), 0);
  EXPECT_EQ(runtime.st_mode, S_IFDIR | 0700u);
}

TEST_F(ProgramRunTest, DemoRegistersByItselfAndTheWelcomeArrives) {
  if (LoopbackIrcServer::FindProgram().empty()) GTEST_SKIP() << "ngircd is not installed";
  Start({"--demo"});
  ASSERT_TRUE(LogHolds(" :Welcome")) << Log();
  const std::string log = Log();
  const std::size_t nickAt = log.find("| Sent: [NICK demo");
  ASSERT_NE(nickAt, std::string::npos) << log;
  const std::string nick = log.substr(nickAt + 14, 8);
  EXPECT_NE(log.find("| Sent: [NICK " + nick + "\r\nUSER " + nick + " 0 * :NUVIK demo\r\nJOIN " +
                     "#nuvik-demo\r\n]\r\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("| Recieved: [:irc.nuvik.test 001 " + nick + " :Welcome"), std::string::npos);
  ASSERT_TRUE(LogHolds(" JOIN :#nuvik-demo"));
  Stop();
  const std::string hint = program_.readAllStandardOutput().toStdString();
  EXPECT_NE(hint.find("registers as " + nick), std::string::npos) << hint;
  EXPECT_NE(hint.find("--send-on-enter"), std::string::npos) << hint;
}

// A window on a queue that a running --headless bridge holds: it starts and
// links as the plain window does, says why it does not bridge, and leaves the
// queue and the "Deliver to" target alone.
TEST_F(ProgramRunTest, SecondBridgeOnTheSameQueueStartsAsThePlainWindow) {
  const std::string settings = world_.RunText() + "\\IRC.cfg";
  const std::string queue = world_.RunText() + "\\IRC.interface.POF";
  const std::string target = world_.RunText() + "\\Target.interface.POF";
  // The headless bridge's server stays silent, so it never takes the queue.
  QTcpServer headlessServer;
  ASSERT_TRUE(headlessServer.listen(QHostAddress::LocalHost, 0));
  ASSERT_TRUE(Set(kFileLoc, "IRC settings", settings));
  ASSERT_TRUE(Set(kFileLoc, "Target interface", target));
  ASSERT_TRUE(Set(settings, "Remote host",
                  "127.0.0.1:" + std::to_string(headlessServer.serverPort())));
  ASSERT_TRUE(Set(settings, "Bridge queues", "Yes"));
  ASSERT_TRUE(Set(settings, "Deliver to", "Target"));
  ASSERT_TRUE(Set(settings, "Answer PING", "Yes"));
  ASSERT_TRUE(WriteEntry(queue, "PRIVMSG #q :queued"));

  QProcess headless;
  QProcessEnvironment headlessEnvironment = environment_;
  headlessEnvironment.remove("QT_QPA_PLATFORM");
  headless.setProcessEnvironment(headlessEnvironment);
  headless.setProgram(NUVIK_IRC_PATH);
  headless.setArguments({"--headless"});
  headless.start();
  ASSERT_TRUE(headless.waitForStarted());
  // It holds the queue from before it connects.
  ASSERT_TRUE(WaitFor([&] { return headlessServer.hasPendingConnections(); }, 30000))
      << headless.readAllStandardError().toStdString();

  QTcpServer server;
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
  Start({"--server", QStringLiteral("127.0.0.1:%1").arg(server.serverPort()), "--connect"});
  ASSERT_TRUE(WaitFor([&] { return server.hasPendingConnections(); }, 30000));
  QTcpSocket* peer = server.nextPendingConnection();
  ASSERT_TRUE(LogHolds("| Connected\r\n"));
  EXPECT_EQ(FirstMessages(2), (std::vector<std::string>{
                                  "Info: Socket State = [ 0]",
                                  "Another bridge is running on [" + queue + "]"}));

  // Welcomed, it sends nothing from the queue and delivers nothing; the
  // answer to the PING marks the end of what the welcome could have started.
  peer->write(":irc 001 w :Welcome\r\nPING :probe\r\n");
  std::string sent;
  ASSERT_TRUE(WaitFor(
      [&] {
        sent += peer->readAll().toStdString();
        return sent.find("PONG :probe") != std::string::npos;
      },
      30000))
      << Log();
  WaitFor([] { return false; }, 1500);
  sent += peer->readAll().toStdString();
  EXPECT_EQ(sent.find("queued"), std::string::npos) << sent;
  std::size_t waiting = 0;
  ASSERT_TRUE(CountWaitingEntries(queue, &waiting));
  EXPECT_EQ(waiting, 1u);
  EXPECT_FALSE(std::filesystem::exists(world_.InRun("Target.interface.POF")));
  Stop();
  EXPECT_EQ(headless.state(), QProcess::Running);
  headless.terminate();
  EXPECT_TRUE(headless.waitForFinished(30000));
}

}  // namespace
}  // namespace nuvik::window::testing
