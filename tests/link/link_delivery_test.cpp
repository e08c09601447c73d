// Confirmed delivery end to end: the headless bridge (nuvik-irc --headless)
// as its own process sends the queue through a relay of the test's own to a
// real server, and a second client in the channel sees what the server
// handled. 10,000 entries survive a server killed mid-drain, a connection
// reset and a killed bridge, each entry seen at least once and the only
// repeats from one batch; refused lines and a set-aside entry against
// ngircd; the default pace through InspIRCd against an unpaced run that it
// disconnects for flooding.
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <sys/socket.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <map>
#include <memory>

#include "data/data.h"
#include "file/file.h"
#include "inspircd_server.h"
#include "link/loopback_irc_server.h"
#include "link/queue_bridge.h"
#include "link_fixture.h"
#include "raw_irc_client.h"
#include "support/done.h"

namespace nuvik::link::testing {
namespace {

using nuvik::testing::Done;

constexpr int kEntries = 10000;
constexpr const char* kRegister = "NICK bridge\\nUSER bridge 0 * :NUVIK bridge\\nJOIN #t";

// Relays connections from its own port to the server's, so that a test can
// reset the bridge's connection, or hold new ones until the server is
// ready for them.
class Relay {
 public:
  explicit Relay(std::uint16_t serverPort) : serverPort_(serverPort) {
    EXPECT_TRUE(listener_.listen(QHostAddress::LocalHost, 0));
    QObject::connect(&listener_, &QTcpServer::newConnection, [this] {
      while (QTcpSocket* client = listener_.nextPendingConnection()) {
        held_.push_back(client);
        if (open_) Open();
      }
    });
  }
  std::uint16_t Port() const { return listener_.serverPort(); }

  // New connections wait (connected, silent) until Open.
  void Hold() { open_ = false; }
  void Open() {
    open_ = true;
    for (QTcpSocket* client : std::exchange(held_, {})) Join(client);
  }
  // Ends every relayed connection with a TCP reset.
  void Reset() {
    for (QTcpSocket* client : listener_.findChildren<QTcpSocket*>()) {
      const linger abort{1, 0};
      ::setsockopt(static_cast<int>(client->socketDescriptor()), SOL_SOCKET, SO_LINGER, &abort,
                   sizeof abort);
      client->abort();
    }
  }

 private:
  void Join(QTcpSocket* client) {
    auto* server = new QTcpSocket(client);
    server->connectToHost(QHostAddress::LocalHost, serverPort_);
    QObject::connect(client, &QTcpSocket::readyRead, server, [client, server] {
      if (server->state() == QAbstractSocket::ConnectedState) server->write(client->readAll());
    });
    QObject::connect(server, &QTcpSocket::connected, client,
                     [client, server] { server->write(client->readAll()); });
    QObject::connect(server, &QTcpSocket::readyRead, client,
                     [client, server] { client->write(server->readAll()); });
    QObject::connect(server, &QTcpSocket::disconnected, client, &QTcpSocket::disconnectFromHost);
    QObject::connect(server, &QTcpSocket::errorOccurred, client, &QTcpSocket::disconnectFromHost);
    QObject::connect(client, &QTcpSocket::disconnected, server, &QTcpSocket::disconnectFromHost);
  }

  QTcpServer listener_;
  std::uint16_t serverPort_;
  bool open_ = true;
  std::vector<QTcpSocket*> held_;
};

class DeliveryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    world_.host.fixedTime.reset();
    settingsFile_ = world_.RunText() + "\\IRC.cfg";
    ASSERT_TRUE(Done(Set(kFileLoc, "IRC settings", settingsFile_)));
    queue_ = world_.RunText() + "\\IRC.interface.POF";
    ASSERT_TRUE(Done(Set(kFileLoc, "IRC interface", queue_)));
  }
  void TearDown() override { KillBridge(); }

  void StartNgircd(std::uint16_t port = 0) {
    if (LoopbackIrcServer::FindProgram().empty()) GTEST_SKIP() << "ngircd is not installed";
    std::string failure;
    ASSERT_TRUE(ngircd_.Start(&failure, port)) << failure;
  }
  // The watcher joins #t before anything is queued.
  void Watch(std::uint16_t port) {
    watcher_ = std::make_unique<RawIrcClient>();
    scanned_ = 0;
    ASSERT_TRUE(watcher_->Register(port, "watcher"));
    watcher_->Send("JOIN #t");
    ASSERT_FALSE(watcher_->WaitForLine(" JOIN :#t").empty());
  }
  void Settings(std::uint16_t port, const std::map<std::string, std::string>& more = {}) {
    EXPECT_TRUE(Done(Set(settingsFile_, "Remote host", "127.0.0.1:" + std::to_string(port))));
    EXPECT_TRUE(Done(Set(settingsFile_, "Bridge queues", "Yes")));
    EXPECT_TRUE(Done(Set(settingsFile_, "Register lines", kRegister)));
    for (const auto& [key, value] : more) EXPECT_TRUE(Done(Set(settingsFile_, key, value)));
  }
  void StartBridge() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
      environment.remove(QString::fromLatin1(name));
    bridge_.setProcessEnvironment(environment);
    bridge_.setProgram(QStringLiteral(NUVIK_IRC_PATH));
    bridge_.setArguments({QStringLiteral("--headless")});
    bridge_.start();
    ASSERT_TRUE(bridge_.waitForStarted(5000)) << bridge_.errorString().toStdString();
  }
  void KillBridge() {
    if (bridge_.state() == QProcess::NotRunning) return;
    bridge_.kill();
    bridge_.waitForFinished(5000);
  }
  void QueueEntries(int count) {
    std::vector<std::string> texts;
    for (int i = 0; i < count; ++i) texts.push_back("PRIVMSG #t :e" + std::to_string(i));
    for (const std::string& text : texts) ASSERT_TRUE(WriteEntry(queue_, text));
  }

  // How often the watcher saw each queued entry so far (scanning only what
  // came since the last call).
  const std::map<int, int>& Seen() {
    const std::vector<std::string>& lines = watcher_->Lines();
    for (; scanned_ < lines.size(); ++scanned_) {
      const std::size_t at = lines[scanned_].find(" PRIVMSG #t :e");
      if (at != std::string::npos) ++seen_[std::stoi(lines[scanned_].substr(at + 14))];
    }
    return seen_;
  }
  // The bridge, unpaced, starts on 10,000 entries through `port`, and the
  // watcher has seen a tenth of them.
  void StartDraining(std::uint16_t port) {
    Settings(port, {{"Send interval", "0"}});
    QueueEntries(kEntries);
    StartBridge();
    ASSERT_TRUE(SeenAtLeast(kEntries / 10)) << Log();
  }
  bool SeenAtLeast(int count, int timeoutMs = 60000) {
    return WaitFor([&] { return static_cast<int>(Seen().size()) >= count; }, timeoutMs);
  }
  // Every entry seen, and the repeats are entries of one batch: next to
  // each other, seen twice, and no more than a batch holds.
  void ExpectAllSeenRepeatsFromOneBatch() {
    ASSERT_TRUE(SeenAtLeast(kEntries)) << Seen().size() << " of " << kEntries << "\n" << Log();
    std::vector<int> repeated;
    for (const auto& [entry, times] : Seen()) {
      EXPECT_LE(times, 2) << "e" << entry;
      if (times > 1) repeated.push_back(entry);
    }
    if (repeated.empty()) return;
    EXPECT_EQ(repeated.back() - repeated.front() + 1, static_cast<int>(repeated.size()))
        << "repeats e" << repeated.front() << " to e" << repeated.back() << " with gaps";
    EXPECT_LE(repeated.size() * std::string("PRIVMSG #t :e0000\r\n").size(),
              QueueBridge::kMaxBatchBytes);
  }
  bool QueueEmpties() {
    return WaitFor([&] { return world_.Read(world_.InRun("IRC.interface.POF")).empty(); }, 60000);
  }

  std::string Log() const { return world_.Read(world_.InRun("IRC.log")); }
  bool LogHolds(const std::string& text, int timeoutMs = 30000) {
    return WaitFor([&] { return Log().find(text) != std::string::npos; }, timeoutMs);
  }

  nuvik::testing::TempWorld world_;
  std::string settingsFile_;
  std::string queue_;
  LoopbackIrcServer ngircd_;
  std::unique_ptr<RawIrcClient> watcher_;
  QProcess bridge_;
  std::size_t scanned_ = 0;
  std::map<int, int> seen_;
};

TEST_F(DeliveryTest, TenThousandEntriesSurviveTheServerKilledMidDrainAndRestarted) {
  StartNgircd();
  Watch(ngircd_.Port());
  Relay relay(ngircd_.Port());
  ASSERT_NO_FATAL_FAILURE(StartDraining(relay.Port()));

  // The server dies at once; the bridge's next connections wait in the
  // relay until the server is back and the watcher in the channel again.
  relay.Hold();
  const std::uint16_t port = ngircd_.Port();
  ngircd_.Kill();
  ASSERT_TRUE(LogHolds("| Disconnected\r\n")) << Log();
  ASSERT_LT(Seen().size(), static_cast<std::size_t>(kEntries)) << "killed after the drain";
  StartNgircd(port);
  Watch(port);
  relay.Open();
  ExpectAllSeenRepeatsFromOneBatch();
  EXPECT_TRUE(QueueEmpties());
}

TEST_F(DeliveryTest, TenThousandEntriesSurviveAConnectionResetMidDrain) {
  StartNgircd();
  Watch(ngircd_.Port());
  Relay relay(ngircd_.Port());
  ASSERT_NO_FATAL_FAILURE(StartDraining(relay.Port()));
  relay.Reset();
  ASSERT_LT(Seen().size(), static_cast<std::size_t>(kEntries)) << "reset after the drain";
  ASSERT_TRUE(WaitFor([&] {
    const std::string log = Log();
    return log.find("| Error: [") != std::string::npos ||
           log.find("| Disconnected\r\n") != std::string::npos;
  }, 30000)) << Log();
  ExpectAllSeenRepeatsFromOneBatch();
  EXPECT_TRUE(QueueEmpties());
}

TEST_F(DeliveryTest, TenThousandEntriesSurviveTheBridgeKilledMidDrain) {
  StartNgircd();
  Watch(ngircd_.Port());
  ASSERT_NO_FATAL_FAILURE(StartDraining(ngircd_.Port()));
  KillBridge();
  ASSERT_LT(Seen().size(), static_cast<std::size_t>(kEntries)) << "killed after the drain";
  StartBridge();
  ExpectAllSeenRepeatsFromOneBatch();
  EXPECT_TRUE(QueueEmpties());
}

// A line the server refuses is logged with its reply; an entry that makes
// the server drop the bridge is set aside after three dropped links, and
// the entries around it arrive.
TEST_F(DeliveryTest, RefusedLinesAreLoggedAndAnEntryThatDropsTheLinkIsSetAside) {
  StartNgircd();
  Watch(ngircd_.Port());
  Settings(ngircd_.Port(), {{"Send interval", "0"}});
  for (const char* text : {"PRIVMSG nobody :hello?", "PRIVMSG #t :e0", "QUIT :bye", "PRIVMSG #t :e1"})
    ASSERT_TRUE(WriteEntry(queue_, text));
  StartBridge();
  ASSERT_TRUE(WaitFor([&] { return Seen().size() == 2; }, 60000)) << Log();
  EXPECT_TRUE(QueueEmpties());
  EXPECT_EQ(ReadTopEntry(queue_ + ".aside"), "QUIT :bye\r\n");
  const std::string log = Log();
  EXPECT_NE(log.find("| Refused by the server: [PRIVMSG nobody :hello?] [:irc.nuvik.test 401 "
                     "bridge nobody :No such nick or channel name]\r\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("| Set aside after 3 dropped links: [QUIT :bye]\r\n"), std::string::npos)
      << log;
  // The batch went three times whole before the one-by-one run.
  EXPECT_LE(Seen().at(0), 4);
  EXPECT_EQ(Seen().at(1), 1);
}

// InspIRCd drops a client that floods: 40 entries at the default pace go
// through without a drop, the same entries unpaced end in "Excess Flood".
TEST_F(DeliveryTest, FortyEntriesAtTheDefaultPaceThroughInspircdAndUnpacedTheyFlood) {
  if (InspircdServer::FindProgram().empty()) GTEST_SKIP() << "inspircd is not installed";
  InspircdServer server;
  std::string failure;
  ASSERT_TRUE(server.Start(&failure)) << failure;
  Watch(server.Port());

  Settings(server.Port(), {{"Send interval", "0"}});
  QueueEntries(40);
  StartBridge();
  ASSERT_TRUE(LogHolds("Excess Flood")) << Log();
  KillBridge();
  EXPECT_NE(Seen().size(), 40u);

  ASSERT_TRUE(RemoveEntry(settingsFile_, "Send interval"));  // the default pace
  std::filesystem::remove(world_.InRun("IRC.log"));  // the paced run's log alone
  StartBridge();
  ASSERT_TRUE(SeenAtLeast(40, 100000)) << Log();
  EXPECT_TRUE(QueueEmpties());
  const std::string paced = Log();
  EXPECT_EQ(paced.find("Excess Flood"), std::string::npos) << paced;
  EXPECT_EQ(paced.find("| Disconnected"), std::string::npos) << paced;
}

}  // namespace
}  // namespace nuvik::link::testing
