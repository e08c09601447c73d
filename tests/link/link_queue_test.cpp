// The link's opt-in behaviour against a loopback server the test owns: the
// local port, register lines, the queue of entries to the server, the PING
// answer, arrivals delivered to a family program, and no password in any
// log on the way.
#include <QDir>

#include <cerrno>
#include <QTest>

#include "data/data.h"
#include "file/file.h"
#include "host/text.h"
#include "io/io.h"
#include "host/state.h"
#include "link/log_switch.h"
#include "link/queue_bridge.h"
#include "link/winsock.h"
#include "link_fixture.h"

namespace nuvik::link::testing {
namespace {

constexpr const char* kQueue = "IRC.interface.POF";

// An entry as another program writes it (its own log is its own business).
void WriteAsAnotherProgram(const std::string& path, const std::string& text) {
  LogSwitchOff quiet(Shared().InterfaceLogOn);
  WriteEntry(path, text);
}

TEST_F(LinkTest, TakenLocalPortIsReplacedAndSaidFirst) {
  QTcpServer squatter;
  if (!squatter.listen(QHostAddress::Any, Winsock::kDefaultLocalPort))
    GTEST_SKIP() << "local port 10109 is taken by another program";
  ConnectToServer();
  const int port = link_->Socket().LocalPort();
  EXPECT_NE(port, 10109);
  EXPECT_EQ(peer_->peerPort(), port);
  EXPECT_TRUE(Log().starts_with(
      LogLine("Local port 10109 in use; bound local port [" + TrimmedNumberText(port) + "]") +
      LogLine("Connecting...") + StateLine(Winsock::kConnecting)))
      << Log();

  // Once the port is free again, the next connect takes it as before.
  squatter.close();
  link_->DisconnectRequest();
  const std::string before = Log();
  ConnectToServer();
  EXPECT_EQ(link_->Socket().LocalPort(), 10109);
  EXPECT_TRUE(Log().substr(before.size()).starts_with(LogLine("Connecting...")));
}

TEST_F(LinkTest, RegisterLinesThenQueuedEntriesInOrderEachSentOnce) {
  const std::string queue = InRunText(kQueue);
  WriteEntry(queue, "JOIN #t");
  WriteEntry(queue, "PRIVMSG #t :one\r\nPRIVMSG #t :two");
  Configure({{"Bridge queues", "Yes"}, {"Register lines", "NICK bot\\nUSER bot 0 * :Bot"}});
  QTest::qWait(50);
  EXPECT_NE(File(kQueue), "") << "nothing leaves while the link is down";

  ConnectToServer();
  Welcome();
  const std::string expected =
      "NICK bot\r\nUSER bot 0 * :Bot\r\nJOIN #t\r\nPRIVMSG #t :one\r\nPRIVMSG #t :two\r\n";
  EXPECT_EQ(ServerReceivesUntil("two\r\n"), expected);
  EXPECT_TRUE(WaitFor([&] { return File(kQueue).empty(); }));
  EXPECT_NE(Log().find(LogLine("Sent: [JOIN #t\r\n]") + StateLine(7)), std::string::npos) << Log();
  EXPECT_EQ(FindEntry(kFileLoc, "IRC interface"), "") << "no bare value";
  EXPECT_EQ(Query(kFileLoc, "IRC interface"), queue);

  // An entry written while connected goes out without anyone asking; one
  // without text is removed unsent, and the one behind it follows.
  world_.Write(world_.InRun(kQueue), world_.Read(world_.InRun(kQueue)) +
                                         "--- Entry by CFP Default on x\r\n");
  WriteEntry(queue, "PRIVMSG #t :three");
  EXPECT_EQ(ServerReceivesUntil("three\r\n"), expected + "PRIVMSG #t :three\r\n");
  EXPECT_TRUE(WaitFor([&] { return File(kQueue).empty(); }));
  QTest::qWait(100);
  EXPECT_EQ(ServerReceived(), expected + "PRIVMSG #t :three\r\n") << "each entry once";
}

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}

// Entries waiting together go out together: one append to each log, with
// the lines that sending them one by one would log, in the same order.
TEST_F(LinkTest, WaitingEntriesGoOutWithTheLinesOfOneByOneSendingInOneAppendPerLog) {
  const std::string queue = InRunText(kQueue);
  Configure({{"Bridge queues", "Yes"}});
  ConnectToServer();
  const std::string irc = Log();
  const std::string cfp = Log("CFP_use.log");
  int ircWrites = 0;
  int cfpWrites = 0;
  world_.host.fail = [&](nuvik::testing::HostCall call, const std::string& path, const std::string&) {
    if (call == nuvik::testing::HostCall::Write && path.ends_with("IRC.log")) ++ircWrites;
    if (call == nuvik::testing::HostCall::Write && path.ends_with("CFP_use.log")) ++cfpWrites;
    return 0;
  };
  for (const char* text : {"PRIVMSG #t :one", "PRIVMSG #t :two\r\nPRIVMSG #t :three", "PASS hunter2"})
    WriteAsAnotherProgram(queue, text);

  EXPECT_EQ(ServerReceivesUntil("hunter2\r\n"),
            "PRIVMSG #t :one\r\nPRIVMSG #t :two\r\nPRIVMSG #t :three\r\nPASS hunter2\r\n");
  ASSERT_TRUE(WaitFor([&] { return Count(Log("CFP_use.log"), "| Deleted top entry from") == 3; }));
  EXPECT_EQ(File(kQueue), "");
  EXPECT_EQ(Log().substr(irc.size()),
            LogLine("Sent: [PRIVMSG #t :one\r\n]") + StateLine(7) +
                LogLine("Sent: [PRIVMSG #t :two\r\nPRIVMSG #t :three\r\n]") + StateLine(7) +
                LogLine("Sent: [PASS ****\r\n]") + StateLine(7));
  const std::string read = "Read (" + queue + ", 1): [";
  EXPECT_TRUE(Log("CFP_use.log")
                  .substr(cfp.size())
                  .starts_with(LogLine(read + "PRIVMSG #t :one\r\n]") +
                               LogLine(read + "PRIVMSG #t :two\r\nPRIVMSG #t :three\r\n]") +
                               LogLine(read + "PASS ****\r\n]") + kStamp +
                               "| Deleted top entry from " + queue + ", 1, swap "))
      << Log("CFP_use.log").substr(cfp.size());
  EXPECT_EQ(ircWrites, 1);
  EXPECT_EQ(cfpWrites, 2) << "the reads' lines, then the removal's";
}

// The queue's side of a send that fails: nothing is taken but the empty
// entry in front, the log tells of the reads up to the first that could not
// go, and the next turn sends the same entries, still in the file, in order.
TEST_F(LinkTest, EntriesLeaveOnlyOnceSentAndAFailedSendKeepsThemAllInOrder) {
  const std::string queue = InRunText(kQueue);
  world_.Write(world_.InRun(kQueue), "--- Entry by CFP Default on x\r\n");
  WriteAsAnotherProgram(queue, "PRIVMSG #t :one");
  WriteAsAnotherProgram(queue, "PRIVMSG #t :two");
  bool up = false;
  std::vector<std::vector<std::string>> batches;
  std::vector<std::string> fileAtSend;
  QueueBridge bridge([&](const std::vector<std::string>& texts, const std::vector<std::string>&) {
    batches.push_back(texts);
    fileAtSend.push_back(File(kQueue));
    return up;
  });
  ASSERT_TRUE(bridge.Start());
  const std::string cfp = Log("CFP_use.log");
  bridge.SetConnected(true);
  ASSERT_TRUE(WaitFor([&] { return batches.size() == 1; }));
  QTest::qWait(50);
  const std::vector<std::string> both = {"PRIVMSG #t :one\r\n", "PRIVMSG #t :two\r\n"};
  ASSERT_EQ(batches.size(), 1u) << "no retry at once";
  EXPECT_EQ(batches[0], both);
  const std::string kept = File(kQueue);
  EXPECT_EQ(Count(kept, "--- Entry by CFP Default on"), 2u) << kept;
  EXPECT_LT(kept.find(":one"), kept.find(":two"));
  const std::string failed = Log("CFP_use.log").substr(cfp.size());
  EXPECT_TRUE(failed.starts_with(LogLine("Read (" + queue + ", 1): [PRIVMSG #t :one\r\n]") +
                                 kStamp + "| Deleted top entry from " + queue))
      << failed;
  EXPECT_EQ(Count(failed, "| Deleted top entry from"), 1u);
  EXPECT_EQ(failed.find(":two"), std::string::npos) << failed;

  up = true;
  bridge.SetConnected(true);
  ASSERT_TRUE(WaitFor([&] { return File(kQueue).empty(); }));
  ASSERT_EQ(batches.size(), 2u);
  EXPECT_EQ(batches[1], both);
  EXPECT_EQ(fileAtSend[1], kept) << "removed only after the send";
}

TEST_F(LinkTest, EntriesWaitWhileTheLinkIsDownAndGoOnReconnect) {
  const std::string queue = InRunText(kQueue);
  Configure({{"Bridge queues", "Yes"}, {"Register lines", "NICK bot"}});
  ConnectToServer();
  EXPECT_EQ(ServerReceivesUntil("NICK bot\r\n"), "NICK bot\r\n");
  peer_->disconnectFromHost();
  ASSERT_TRUE(WaitFor([&] { return link_->Socket().State() == Winsock::kClosing; }));

  WriteEntry(queue, "PRIVMSG #t :first");
  WriteEntry(queue, "PRIVMSG #t :second");
  QTest::qWait(100);
  EXPECT_NE(File(kQueue).find("second"), std::string::npos);

  link_->DisconnectRequest();
  received_.clear();
  ConnectToServer();
  Welcome();
  EXPECT_EQ(ServerReceivesUntil("second\r\n"),
            "NICK bot\r\nPRIVMSG #t :first\r\nPRIVMSG #t :second\r\n");
}

TEST_F(LinkTest, QueueIsOffUnlessSet) {
  WriteEntry(InRunText(kQueue), "PRIVMSG #t :stay");
  Configure({});
  ConnectToServer();
  peer_->write("PING :x\r\n");
  QTest::qWait(200);
  EXPECT_EQ(ServerReceived(), "") << "nothing sent, nothing answered";
  EXPECT_NE(File(kQueue).find("stay"), std::string::npos);
  EXPECT_EQ(Query(kFileLoc, "IRC interface"), "") << "no registration either";
}

TEST_F(LinkTest, PingIsAnsweredWithItsArgumentInWhateverPiecesItCame) {
  Configure({{"Answer PING", "Yes"}});
  ConnectToServer();
  const std::string before = Log();
  peer_->write(":irc.example.org NOTICE * :hello\r\n@time=1 :irc.example.org PING :tok1\r\n");
  EXPECT_EQ(ServerReceivesUntil("tok1\r\n"), "PONG :tok1\r\n");
  peer_->write("PI");
  peer_->flush();
  QTest::qWait(50);
  peer_->write("NG 42\r\n");
  EXPECT_EQ(ServerReceivesUntil("42\r\n"), "PONG :tok1\r\nPONG 42\r\n");
  const std::string log = Log().substr(before.size());
  EXPECT_NE(log.find(LogLine("Sent: [PONG :tok1\r\n]") + StateLine(7)), std::string::npos) << log;
  EXPECT_LT(log.find("Recieved: [:irc.example.org NOTICE"), log.find("Sent: [PONG :tok1"));
}

TEST_F(LinkTest, ArrivalsReachTheApplicationAsOneEntryPerLineWithTheServerAsSource) {
  Configure({{"Bridge queues", "Yes"}, {"Deliver to", "Reader"}});
  ConnectToServer();
  peer_->write(":a!u@h PRIVMSG #t :first\r\n:b!u@h PRIVMSG #t :sec");
  peer_->flush();
  QTest::qWait(50);
  peer_->write("ond\r\n");
  const std::string path = Query(kFileLoc, "Reader interface");
  EXPECT_EQ(path, InRunText("Reader.interface.POF")) << "registered with the default name";
  ASSERT_TRUE(WaitFor([&] { return File("Reader.interface.POF").find("second") != std::string::npos; }));

  EXPECT_EQ(ReadInput("Reader", 0), ":a!u@h PRIVMSG #t :first");
  EXPECT_EQ(SourceComputer(), "127.0.0.1");
  EXPECT_EQ(ReadInput("Reader", 0), ":b!u@h PRIVMSG #t :second");
  EXPECT_EQ(ReadInput("Reader", 0), "");
}

TEST_F(LinkTest, AnApplicationThatCannotBeRegisteredGetsNothingAndTheLogSaysWhy) {
  Configure({{"Bridge queues", "Yes"}, {"Deliver to", "Reader"}});
  ConnectToServer();
  world_.host.fail = [](nuvik::testing::HostCall call, const std::string& path, const std::string&) {
    const bool write = call == nuvik::testing::HostCall::CreateNew ||
                       call == nuvik::testing::HostCall::Rename ||
                       call == nuvik::testing::HostCall::Replace ||
                       call == nuvik::testing::HostCall::Link;
    return write && path.find("FileLoc") != std::string::npos ? EACCES : 0;
  };
  peer_->write(":a!u@h PRIVMSG #t :lost?\r\n");
  ASSERT_TRUE(WaitFor([&] { return Log("CFP_use.log").find("Could not deliver") != std::string::npos; }))
      << Log("CFP_use.log");
  EXPECT_NE(Log("CFP_use.log").find("| Could not deliver 1 line(s) to Reader: registering Reader "
                                    "interface in C:\\FileLoc: "),
            std::string::npos)
      << Log("CFP_use.log");
  EXPECT_FALSE(world_.FileExists(world_.InRun("Reader.interface.POF")));
}

TEST_F(LinkTest, NoPasswordReachesAnyLogThroughTheQueues) {
  Configure({{"Bridge queues", "Yes"}, {"Deliver to", "Reader"}});
  WriteAsAnotherProgram(InRunText(kQueue), "PRIVMSG NickServ :IDENTIFY hunter2");
  WriteAsAnotherProgram(InRunText(kQueue), "PASS hunter3");
  ConnectToServer();
  EXPECT_NE(ServerReceivesUntil("hunter3\r\n").find("IDENTIFY hunter2\r\n"), std::string::npos)
      << "the wire carries every byte";
  peer_->write(":bnc PRIVMSG NickServ :IDENTIFY hunter4\r\n");
  ASSERT_TRUE(WaitFor([&] { return File("Reader.interface.POF").find("hunter4") != std::string::npos; }));

  const std::string cfp = Log("CFP_use.log");
  EXPECT_NE(cfp.find("Read (" + InRunText(kQueue) + ", 1): [PRIVMSG NickServ :IDENTIFY ****\r\n]"),
            std::string::npos)
      << cfp;
  EXPECT_NE(cfp.find("Deleted top entry from " + InRunText(kQueue)), std::string::npos);
  EXPECT_NE(cfp.find("Wrote down (" + InRunText("Reader.interface.POF") + ", 1):\r\n"
                     " --- Entry by CFP Default on " + std::string(kStamp) +
                     "| SET SOURCE = 127.0.0.1\r\n:bnc PRIVMSG NickServ :IDENTIFY ****"),
            std::string::npos)
      << cfp;
  for (const QString& name : QDir(QString::fromStdString(world_.runDir)).entryList({"*.log*"})) {
    const std::string log = Log(name.toStdString());
    EXPECT_EQ(log.find("hunter"), std::string::npos) << name.toStdString() << "\n" << log;
  }
}

}  // namespace
}  // namespace nuvik::link::testing
