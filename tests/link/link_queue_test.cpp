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
#include "support/done.h"

namespace nuvik::link::testing {
namespace {

using nuvik::testing::Done;

// This is the queue file the bridge reads; tests turn it into a path in the run directory with
// InRunText.
constexpr const char* kQueue = "IRC.interface.POF";

// An entry as another program writes it (its own log is its own business).
void WriteAsAnotherProgram(const std::string& path, const std::string& text) {
  // The write is made with the interface log switched off, so the CFP_use.log contents and counts
  // checked later hold only the bridge's own reads and deletes.
  LogSwitchOff quiet(Shared().InterfaceLogOn);
  EXPECT_TRUE(Done(WriteEntry(path, text)));
}

TEST_F(LinkTest, TakenLocalPortIsReplacedAndSaidFirst) {
  // Holding the default local port forces the link to bind another one. The test is skipped if
  // some other program already holds that port.
  QTcpServer squatter;
  if (!squatter.listen(QHostAddress::Any, Winsock::kDefaultLocalPort))
    GTEST_SKIP() << "local port 10109 is taken by another program";
  ConnectToServer();
  const int port = link_->Socket().LocalPort();
  EXPECT_NE(port, 10109);
  EXPECT_EQ(peer_->peerPort(), port);
  // The replacement port must be logged first, before "Connecting..." and the connecting state
  // line.
  EXPECT_TRUE(Log().starts_with(
      LogLine("Local port 10109 in use; bound local port [" + TrimmedNumberText(port) + "]") +
      LogLine("Connecting...") + StateLine(Winsock::kConnecting)))
      << Log();

  // Once the port is free again, the next connect takes it as before.
  squatter.close();
  // Disconnecting after the port is freed means the next connect binds 10109 again and logs no "in
  // use" line.
  link_->DisconnectRequest();
  const std::string before = Log();
  ConnectToServer();
  EXPECT_EQ(link_->Socket().LocalPort(), 10109);
  EXPECT_TRUE(Log().substr(before.size()).starts_with(LogLine("Connecting...")));
}

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  // The next search starts at at + 1, so overlapping occurrences are counted too.
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}

class QueueLinkTest : public LinkTest {
 protected:
  // The server's answer to the bridge's confirming PING, once it has come.
  void AnswerPing(const std::string& token) {
    const std::string ping = "PING :" + token + "\r\n";
    // The PONG is written only after the PING with this token has reached the server side, because
    // the bridge accepts only the PONG for its own pending batch.
    EXPECT_NE(ServerReceivesUntil(ping).find(ping), std::string::npos);
    peer_->write(QByteArray::fromStdString(":irc.test PONG irc.test :" + token + "\r\n"));
  }
};

TEST_F(QueueLinkTest, RegisterLinesThenABatchAndItsPingAndTheEntriesLeaveAtThePong) {
  const std::string queue = InRunText(kQueue);
  ASSERT_TRUE(Done(WriteEntry(queue, "JOIN #t")));
  ASSERT_TRUE(Done(WriteEntry(queue, "PRIVMSG #t :one\r\nPRIVMSG #t :two")));
  // The register lines are one setting in which the two-character sequence \n separates lines.
  // Arrivals from the server are delivered to the Reader queue.
  Configure({{"Bridge queues", "Yes"},
             {"Register lines", "NICK bot\\nUSER bot 0 * :Bot"},
             {"Deliver to", "Reader"}});
  QTest::qWait(50);
  EXPECT_NE(File(kQueue), "") << "nothing leaves while the link is down";

  ConnectToServer();
  Welcome();
  // After the welcome the server sees the register lines, then each entry line in queue order with
  // the two-line entry split, and then PING :nuvik-1, which closes the batch.
  const std::string expected = "NICK bot\r\nUSER bot 0 * :Bot\r\nJOIN #t\r\nPRIVMSG #t :one\r\n"
                               "PRIVMSG #t :two\r\nPING :nuvik-1\r\n";
  EXPECT_EQ(ServerReceivesUntil("nuvik-1\r\n"), expected);
  QTest::qWait(100);
  // Entries that were sent stay in the queue until the matching PONG confirms them.
  EXPECT_NE(File(kQueue).find(":two"), std::string::npos) << "sent is not delivered";
  EXPECT_NE(Log().find(LogLine("Sent: [PING :nuvik-1\r\n]") + StateLine(7)), std::string::npos)
      << Log();
  EXPECT_EQ(Query(kFileLoc, "IRC interface"), queue);

  // The PONG for "other" confirms nothing and is passed on to Reader. The PONG for nuvik-1 empties
  // the queue and is kept from Reader.
  peer_->write(":irc.test PONG irc.test :other\r\n:irc.test PONG irc.test :nuvik-1\r\n");
  ASSERT_TRUE(WaitFor([&] { return File(kQueue).empty(); }));
  EXPECT_NE(Log().find("Recieved: [:irc.test PONG irc.test :other\r\n"
                       ":irc.test PONG irc.test :nuvik-1\r\n]"),
            std::string::npos)
      << "logged as it came";
  ASSERT_TRUE(WaitFor([&] { return File("Reader.interface.POF").find("other") != std::string::npos; }));
  QTest::qWait(50);
  EXPECT_EQ(File("Reader.interface.POF").find("nuvik-1"), std::string::npos)
      << "the bridge's own PONG is not the family's";

  // An entry written later goes as its own batch, each entry once.
  ASSERT_TRUE(Done(WriteEntry(queue, "PRIVMSG #t :three")));
  // Each batch gets the next token, so a later entry closes with nuvik-2 and the earlier entries
  // are not sent again.
  EXPECT_EQ(ServerReceivesUntil("nuvik-2\r\n"),
            expected + "PRIVMSG #t :three\r\nPING :nuvik-2\r\n");
}

// The bridge on its own, with the sends recorded and the server's lines
// handed in by the test.
class QueueBridgeTest : public QueueLinkTest {
 protected:
  QueueBridgeTest()
      : bridge_([this](const std::vector<std::string>& texts, const std::vector<std::string>&) {
          batches_.push_back(texts);
          return up_;
        }) {
    queue_ = InRunText(kQueue);
  }

  void Start() {
    ASSERT_TRUE(bridge_.Start());
    bridge_.SetConnected(true);
  }
  // Waits for batch number `n` (from 1) and gives its texts without the PING.
  std::vector<std::string> Batch(std::size_t n) {
    EXPECT_TRUE(WaitFor([&] { return batches_.size() >= n; })) << "batch " << n;
    if (batches_.size() < n) return {};
    std::vector<std::string> texts = batches_[n - 1];
    // The last text of every batch must be the bridge's PING, which Batch strips before returning
    // the texts.
    EXPECT_EQ(texts.back().rfind("PING :nuvik-", 0), 0u) << texts.back();
    texts.pop_back();
    return texts;
  }
  std::string Token(std::size_t n) {
    const std::string& ping = batches_.at(n - 1).back();
    // "PING :" is 6 characters and CR LF is 2. For example, "PING :nuvik-1\r\n" has size 15, so
    // substr(6, 7) gives "nuvik-1".
    return ping.substr(6, ping.size() - 8);
  }
  bool Pong(std::size_t n) { return bridge_.OnServerLine(":irc.test PONG irc.test :" + Token(n)); }
  // Going down and back up counts as one dropped link, after which the unconfirmed batch is sent
  // again.
  void DropAndReconnect() {
    bridge_.SetConnected(false);
    bridge_.SetConnected(true);
  }

  std::string queue_;
  bool up_ = true;
  std::vector<std::vector<std::string>> batches_;
  QueueBridge bridge_;
};

// An entry's text as read back: `size` bytes, CR LF included.
std::string Line(char fill, std::size_t size) {
  // "PRIVMSG #t :" plus CR LF is 14 bytes, so Line('a', 1000) has 986 fill characters and exactly
  // 1000 bytes.
  return "PRIVMSG #t :" + std::string(size - 14, fill) + "\r\n";
}
void WriteLine(const std::string& queue, char fill, std::size_t size) {
  const std::string line = Line(fill, size);
  // The entry is written without CR LF because it comes back with CR LF when read.
  WriteAsAnotherProgram(queue, line.substr(0, line.size() - 2));
}

TEST_F(QueueBridgeTest, BatchesAreWholeEntriesUpTo4KiBEachConfirmedBeforeTheNext) {
  // The 4 KiB cap works like this: a to d make 4000 bytes, and adding e would make 5000. The
  // 5000-byte f exceeds the cap alone and goes by itself, and g goes after f because 5100 would
  // also pass the cap.
  for (char fill : {'a', 'b', 'c', 'd', 'e'}) WriteLine(queue_, fill, 1000);
  WriteLine(queue_, 'f', 5000);
  WriteLine(queue_, 'g', 100);
  Start();
  EXPECT_EQ(Batch(1), (std::vector<std::string>{Line('a', 1000), Line('b', 1000),
                                                Line('c', 1000), Line('d', 1000)}));
  QTest::qWait(100);
  EXPECT_EQ(batches_.size(), 1u) << "one batch unconfirmed at a time";
  // OnServerLine returns true only for the PONG of the pending batch. A stale nuvik-0 PONG and a
  // PING carrying the right token do not count.
  EXPECT_FALSE(bridge_.OnServerLine(":irc.test PONG irc.test :nuvik-0"));
  EXPECT_FALSE(bridge_.OnServerLine(":irc.test PING :" + Token(1)));
  EXPECT_NE(File(kQueue).find("aaaa"), std::string::npos) << "only its own PONG confirms";

  // The PONG is still recognized with a message tag and a lowercase command.
  EXPECT_TRUE(bridge_.OnServerLine("@time=x :irc.test pong irc.test :" + Token(1)));
  EXPECT_EQ(Batch(2), std::vector<std::string>{Line('e', 1000)}) << "the next would pass 4 KiB";
  EXPECT_EQ(File(kQueue).find("aaaa"), std::string::npos);
  EXPECT_NE(File(kQueue).find("eeee"), std::string::npos);
  EXPECT_TRUE(Pong(2));
  EXPECT_EQ(Batch(3), std::vector<std::string>{Line('f', 5000)}) << "a larger entry goes alone";
  EXPECT_TRUE(Pong(3));
  EXPECT_EQ(Batch(4), std::vector<std::string>{Line('g', 100)});
  EXPECT_TRUE(Pong(4));
  EXPECT_TRUE(WaitFor([&] { return File(kQueue).empty(); }));
  EXPECT_NE(Token(1), Token(2));
}

// A dropped link before the PONG: the same batch again after the next
// welcome, in order; after three in a row one entry per batch, and an entry
// whose own batch drops three times is set aside and the queue goes on.
TEST_F(QueueBridgeTest, ALostBatchGoesAgainThenOneByOneAndAStuckEntryIsSetAside) {
  // Three drops in a row switch the bridge to one entry per batch. The PASS entry then drops three
  // times in its own batches 5 to 7, is set aside, and is logged masked, and "three" goes on in
  // batch 8.
  for (const char* text : {"PRIVMSG #t :one", "PASS hunter2", "PRIVMSG #t :three"})
    WriteAsAnotherProgram(queue_, text);
  Start();
  const std::vector<std::string> all = {"PRIVMSG #t :one\r\n", "PASS hunter2\r\n",
                                        "PRIVMSG #t :three\r\n"};
  EXPECT_EQ(Batch(1), all);
  DropAndReconnect();
  EXPECT_EQ(Batch(2), all);
  // The PONG for the first token arrives after the link was lost, so it must not remove anything.
  EXPECT_FALSE(Pong(1)) << "a token of a lost link confirms nothing";
  DropAndReconnect();
  EXPECT_EQ(Batch(3), all);
  DropAndReconnect();
  EXPECT_EQ(Batch(4), std::vector<std::string>{all[0]});
  EXPECT_TRUE(Pong(4));
  for (std::size_t n = 5; n <= 7; ++n) {
    EXPECT_EQ(Batch(n), std::vector<std::string>{all[1]}) << n;
    DropAndReconnect();
  }
  EXPECT_EQ(Batch(8), std::vector<std::string>{all[2]});
  EXPECT_TRUE(Pong(8));
  EXPECT_TRUE(WaitFor([&] { return File(kQueue).empty(); }));
  EXPECT_EQ(ReadTopEntry(bridge_.AsidePath()), "PASS hunter2\r\n");
  EXPECT_NE(Log().find(LogLine("Set aside after 3 dropped links: [PASS ****]")), std::string::npos)
      << Log();

  // With the queue emptied, new entries go in batches again.
  WriteAsAnotherProgram(queue_, "PRIVMSG #t :four");
  WriteAsAnotherProgram(queue_, "PRIVMSG #t :five");
  EXPECT_EQ(Batch(9), (std::vector<std::string>{"PRIVMSG #t :four\r\n", "PRIVMSG #t :five\r\n"}));
}

// A numeric error answering a line of the batch refuses that entry (found
// by target, or by command for 421 and 461): logged, and not sent again
// when the batch goes again; the PONG removes it with the rest.
TEST_F(QueueBridgeTest, RefusedEntriesAreLoggedAndNotSentAgain) {
  // Two 401 replies are matched to the two ghost entries by target, case-insensitively, and each
  // refuses a different entry. 421 and 461 are matched by command, and a refused line drops its
  // whole entry, so "PRIVMSG #t :d" goes too. Only "#t :b" is sent again.
  for (const char* text : {"PRIVMSG ghost :a", "PRIVMSG #t :b", "PRIVMSG Ghost :c", "FROB x",
                           "PRIVMSG #t :d\r\nJOIN"})
    WriteAsAnotherProgram(queue_, text);
  Start();
  EXPECT_EQ(Batch(1).size(), 5u);
  for (const char* reply : {":irc.test 401 bot Ghost :No such nick/channel",
                            ":irc.test 401 bot ghost :No such nick/channel",
                            ":irc.test 421 bot FROB :Unknown command",
                            ":irc.test 461 bot JOIN :Not enough parameters",
                            ":irc.test 401 bot nobody :No such nick/channel",
                            ":irc.test 372 bot :- motd"})
    EXPECT_FALSE(bridge_.OnServerLine(reply)) << "numerics are the family's too";
  DropAndReconnect();
  EXPECT_EQ(Batch(2), std::vector<std::string>{"PRIVMSG #t :b\r\n"});
  EXPECT_TRUE(Pong(2));
  EXPECT_TRUE(WaitFor([&] { return File(kQueue).empty(); }));
  const std::string log = Log();
  for (const char* line :
       {"Refused by the server: [PRIVMSG ghost :a] [:irc.test 401 bot Ghost :No such nick/channel]",
        "Refused by the server: [PRIVMSG Ghost :c] [:irc.test 401 bot ghost :No such nick/channel]",
        "Refused by the server: [FROB x] [:irc.test 421 bot FROB :Unknown command]",
        "Refused by the server: [JOIN] [:irc.test 461 bot JOIN :Not enough parameters]"})
    EXPECT_NE(log.find(LogLine(line)), std::string::npos) << line << "\n" << log;
  EXPECT_EQ(log.find("nobody"), std::string::npos) << "a numeric about no queued line";
}

// A removal that fails is tried again alone with a back-off: the batch is
// not sent again, each kind of failure is logged once, and the queue goes
// on once it succeeds.
TEST_F(QueueBridgeTest, AFailedRemovalIsRetriedAloneAndLoggedOnce) {
  WriteAsAnotherProgram(queue_, "PRIVMSG #t :one");
  WriteAsAnotherProgram(queue_, "PRIVMSG #t :two");
  Start();
  EXPECT_EQ(Batch(1).size(), 2u);
  int failures = 2;
  // The hook fails the first two Replace calls on the queue file with EIO and lets every other
  // host call through.
  world_.host.fail = [&](nuvik::testing::HostCall call, const std::string& path, const std::string&) {
    if (call != nuvik::testing::HostCall::Replace || !path.ends_with(kQueue) || failures == 0) return 0;
    --failures;
    return EIO;
  };
  // The PONG confirms the batch, then removal fails twice. The new entry "three" waits until
  // removal succeeds, and "one" and "two" are never sent again.
  EXPECT_TRUE(Pong(1));
  WriteAsAnotherProgram(queue_, "PRIVMSG #t :three");
  ASSERT_TRUE(WaitFor([&] { return failures == 0; }, 10000));
  ASSERT_TRUE(WaitFor([&] { return File(kQueue).find(":one") == std::string::npos; }, 10000));
  EXPECT_EQ(Batch(2), std::vector<std::string>{"PRIVMSG #t :three\r\n"}) << "never the batch again";
  const std::string cfp = Log("CFP_use.log");
  // Each kind of failure appears once in CFP_use.log, followed by a success line giving the number
  // of extra tries.
  EXPECT_EQ(Count(cfp, "| Could not remove 2 delivered entries from " + queue_ + ": "), 1u) << cfp;
  EXPECT_EQ(Count(cfp, "| Could not delete top entry from"), 1u) << cfp;
  EXPECT_NE(cfp.find("| Removed 2 delivered entries from " + queue_ + " after 2 more tries\r\n"),
            std::string::npos)
      << cfp;
}

// A send that fails takes nothing and logs no read; after the next welcome
// the same entries go, in order.
TEST_F(QueueBridgeTest, AFailedSendKeepsTheEntriesForTheNextWelcome) {
  world_.Write(world_.InRun(kQueue), "--- Entry by CFP Default on x\r\n");
  WriteAsAnotherProgram(queue_, "PRIVMSG #t :one");
  WriteAsAnotherProgram(queue_, "PRIVMSG #t :two");
  // The send fails, so nothing may be read or removed. The queue file and CFP_use.log must stay
  // byte-for-byte unchanged until the next reconnect.
  up_ = false;
  const std::string kept = File(kQueue);
  const std::string cfp = Log("CFP_use.log");
  Start();
  const std::vector<std::string> both = {"PRIVMSG #t :one\r\n", "PRIVMSG #t :two\r\n"};
  EXPECT_EQ(Batch(1), both);
  QTest::qWait(50);
  EXPECT_EQ(batches_.size(), 1u) << "no retry at once";
  EXPECT_EQ(File(kQueue), kept);
  EXPECT_EQ(Log("CFP_use.log"), cfp);

  up_ = true;
  DropAndReconnect();
  EXPECT_EQ(Batch(2), both);
  EXPECT_TRUE(Pong(2));
  EXPECT_TRUE(WaitFor([&] { return File(kQueue).empty(); }));
}

// Entries waiting together go out together: one append to each log, with
// the lines that sending them one by one would log, in the same order.
TEST_F(QueueLinkTest, WaitingEntriesGoOutWithTheLinesOfOneByOneSendingInOneAppendPerLog) {
  const std::string queue = InRunText(kQueue);
  Configure({{"Bridge queues", "Yes"}});
  ConnectToServer();
  const std::string irc = Log();
  const std::string cfp = Log("CFP_use.log");
  int ircWrites = 0;
  int cfpWrites = 0;
  // The hook fails nothing; it only counts Write calls per log, so each log's appends can be
  // counted.
  world_.host.fail = [&](nuvik::testing::HostCall call, const std::string& path, const std::string&) {
    if (call == nuvik::testing::HostCall::Write && path.ends_with("IRC.log")) ++ircWrites;
    if (call == nuvik::testing::HostCall::Write && path.ends_with("CFP_use.log")) ++cfpWrites;
    return 0;
  };
  for (const char* text : {"PRIVMSG #t :one", "PRIVMSG #t :two\r\nPRIVMSG #t :three", "PASS hunter2"})
    WriteAsAnotherProgram(queue, text);

  // The three entries that were waiting go as one batch, in queue order, under a single PING.
  EXPECT_EQ(ServerReceivesUntil("nuvik-1\r\n"),
            "PRIVMSG #t :one\r\nPRIVMSG #t :two\r\nPRIVMSG #t :three\r\nPASS hunter2\r\n"
            "PING :nuvik-1\r\n");
  // IRC.log gets one Sent line and one state line per entry, as one-by-one sending would produce,
  // with the PASS argument masked, and all of it in one write.
  EXPECT_EQ(Log().substr(irc.size()),
            LogLine("Sent: [PRIVMSG #t :one\r\n]") + StateLine(7) +
                LogLine("Sent: [PRIVMSG #t :two\r\nPRIVMSG #t :three\r\n]") + StateLine(7) +
                LogLine("Sent: [PASS ****\r\n]") + StateLine(7) +
                LogLine("Sent: [PING :nuvik-1\r\n]") + StateLine(7));
  EXPECT_EQ(ircWrites, 1);
  world_.host.fail = nullptr;
  AnswerPing("nuvik-1");
  // Each of the three entries produces its own Deleted line after the PONG.
  ASSERT_TRUE(WaitFor([&] { return Count(Log("CFP_use.log"), "| Deleted top entry from") == 3; }));
  EXPECT_EQ(File(kQueue), "");
  const std::string read = "Read (" + queue + ", 1): [";
  EXPECT_TRUE(Log("CFP_use.log")
                  .substr(cfp.size())
                  .starts_with(LogLine(read + "PRIVMSG #t :one\r\n]") +
                               LogLine(read + "PRIVMSG #t :two\r\nPRIVMSG #t :three\r\n]") +
                               LogLine(read + "PASS ****\r\n]") + kStamp +
                               "| Deleted top entry from " + queue + ", 1, swap "))
      << Log("CFP_use.log").substr(cfp.size());
  EXPECT_EQ(cfpWrites, 1) << "the reads' lines in one append";
}

TEST_F(QueueLinkTest, EntriesWaitWhileTheLinkIsDownAndABatchCutOffGoesAgainOnReconnect) {
  const std::string queue = InRunText(kQueue);
  Configure({{"Bridge queues", "Yes"}, {"Register lines", "NICK bot"}});
  ASSERT_TRUE(Done(WriteEntry(queue, "PRIVMSG #t :first")));
  ConnectToServer();
  Welcome();
  EXPECT_EQ(ServerReceivesUntil("nuvik-1\r\n"), "NICK bot\r\nPRIVMSG #t :first\r\nPING :nuvik-1\r\n");
  peer_->disconnectFromHost();
  // The test waits until the socket reaches the closing state after the peer hangs up, so the
  // second entry is written while the link is down.
  ASSERT_TRUE(WaitFor([&] { return link_->Socket().State() == Winsock::kClosing; }));

  ASSERT_TRUE(Done(WriteEntry(queue, "PRIVMSG #t :second")));
  QTest::qWait(100);
  EXPECT_NE(File(kQueue).find("first"), std::string::npos);

  // A full disconnect comes before reconnecting. Clearing received_ makes the following
  // expectations start with the new connection's bytes.
  link_->DisconnectRequest();
  received_.clear();
  ConnectToServer();
  Welcome();
  EXPECT_EQ(ServerReceivesUntil("nuvik-2\r\n"), "NICK bot\r\nPRIVMSG #t :first\r\nPING :nuvik-2\r\n")
      << "the same batch again";
  AnswerPing("nuvik-2");
  // The second entry is sent only after nuvik-2 confirms the resent batch, and it goes with its
  // own token.
  EXPECT_EQ(ServerReceivesUntil("nuvik-3\r\n"),
            "NICK bot\r\nPRIVMSG #t :first\r\nPING :nuvik-2\r\nPRIVMSG #t :second\r\n"
            "PING :nuvik-3\r\n");
}

TEST_F(LinkTest, QueueIsOffUnlessSet) {
  ASSERT_TRUE(Done(WriteEntry(InRunText(kQueue), "PRIVMSG #t :stay")));
  // With an empty configuration the bridge sends nothing, does not answer PING, and does not
  // register its queue.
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
  // The NOTICE line and the tagged, prefixed PING come in one write. The reply keeps the argument
  // exactly as given, so ":tok1" gets a colon and "42" does not.
  peer_->write(":irc.example.org NOTICE * :hello\r\n@time=1 :irc.example.org PING :tok1\r\n");
  EXPECT_EQ(ServerReceivesUntil("tok1\r\n"), "PONG :tok1\r\n");
  // This PING arrives in two writes 50 ms apart, so the link must join the pieces before
  // answering.
  peer_->write("PI");
  peer_->flush();
  QTest::qWait(50);
  peer_->write("NG 42\r\n");
  EXPECT_EQ(ServerReceivesUntil("42\r\n"), "PONG :tok1\r\nPONG 42\r\n");
  const std::string log = Log().substr(before.size());
  EXPECT_NE(log.find(LogLine("Sent: [PONG :tok1\r\n]") + StateLine(7)), std::string::npos) << log;
  // The received NOTICE must be logged before the PONG that answers the PING after it.
  EXPECT_LT(log.find("Recieved: [:irc.example.org NOTICE"), log.find("Sent: [PONG :tok1"));
}

TEST_F(LinkTest, ArrivalsReachTheApplicationAsOneEntryPerLineWithTheServerAsSource) {
  Configure({{"Bridge queues", "Yes"}, {"Deliver to", "Reader"}});
  ConnectToServer();
  // The second line is cut across two writes. Each complete line becomes one entry in Reader's
  // queue, without CR LF.
  peer_->write(":a!u@h PRIVMSG #t :first\r\n:b!u@h PRIVMSG #t :sec");
  peer_->flush();
  QTest::qWait(50);
  peer_->write("ond\r\n");
  const std::string path = Query(kFileLoc, "Reader interface");
  EXPECT_EQ(path, InRunText("Reader.interface.POF")) << "registered with the default name";
  ASSERT_TRUE(WaitFor([&] { return File("Reader.interface.POF").find("second") != std::string::npos; }));

  EXPECT_EQ(ReadInput("Reader", 0), ":a!u@h PRIVMSG #t :first");
  // After the first entry is read, the source is the loopback address the server connected from.
  EXPECT_EQ(SourceComputer(), "127.0.0.1");
  EXPECT_EQ(ReadInput("Reader", 0), ":b!u@h PRIVMSG #t :second");
  EXPECT_EQ(ReadInput("Reader", 0), "");
}

TEST_F(QueueLinkTest, NoPasswordReachesAnyLogThroughTheQueues) {
  Configure({{"Bridge queues", "Yes"}, {"Deliver to", "Reader"}});
  WriteAsAnotherProgram(InRunText(kQueue), "PRIVMSG NickServ :IDENTIFY hunter2");
  WriteAsAnotherProgram(InRunText(kQueue), "PASS hunter3");
  ConnectToServer();
  // The wire carries the passwords unchanged; only the logs mask them.
  EXPECT_NE(ServerReceivesUntil("hunter3\r\n").find("IDENTIFY hunter2\r\n"), std::string::npos)
      << "the wire carries every byte";
  AnswerPing("nuvik-1");
  ASSERT_TRUE(WaitFor([&] { return File(kQueue).empty(); }));
  peer_->write(":bnc PRIVMSG NickServ :IDENTIFY hunter4\r\n");
  ASSERT_TRUE(WaitFor([&] { return File("Reader.interface.POF").find("hunter4") != std::string::npos; }));

  const std::string cfp = Log("CFP_use.log");
  // The read of the queue and the write to Reader both appear with the secret masked as ****.
  EXPECT_NE(cfp.find("Read (" + InRunText(kQueue) + ", 1): [PRIVMSG NickServ :IDENTIFY ****\r\n]"),
            std::string::npos)
      << cfp;
  EXPECT_NE(cfp.find("Deleted top entry from " + InRunText(kQueue)), std::string::npos);
  EXPECT_NE(cfp.find("Wrote down (" + InRunText("Reader.interface.POF") + ", 1):\r\n"
                     " --- Entry by CFP Default on " + std::string(kStamp) +
                     "| SET SOURCE = 127.0.0.1\r\n:bnc PRIVMSG NickServ :IDENTIFY ****"),
            std::string::npos)
      << cfp;
  // Every .log file in the run directory, including copies whose names continue after .log, is
  // searched for any of the secrets.
  for (const QString& name : QDir(QString::fromStdString(world_.runDir)).entryList({"*.log*"})) {
    const std::string log = Log(name.toStdString());
    EXPECT_EQ(log.find("hunter"), std::string::npos) << name.toStdString() << "\n" << log;
  }
}

}  // namespace
}  // namespace nuvik::link::testing
