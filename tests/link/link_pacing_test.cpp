// The bridging link's own rules, without a server: the pace of what it
// sends (on a clock the test moves) and its registration dialogue.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/pacer.h"
#include "link/reconnect.h"
#include "link/registration.h"
#include "link_fixture.h"

namespace nuvik::link {
namespace {

class PacerTest : public ::testing::Test {
 protected:
  PacerTest()
      : pacer_([this](const std::string& bytes, const std::vector<std::string>& logged) {
          // While linkUp_ is false the write callback records nothing and reports failure, which
          // is how the tests simulate a link that is gone.
          if (!linkUp_) return false;
          writes_.push_back(bytes);
          for (const std::string& text : logged) logged_.push_back(text);
          return true;
        }) {
    // The pacer reads nowMs_ instead of a real clock, so each timing below is exact and moves only
    // when a test assigns nowMs_ or calls At.
    pacer_.SetClock([this] { return nowMs_; });
  }

  // Lines "L1\r\n" ... "Ln\r\n", each its own text.
  static std::vector<std::string> Lines(int count) {
    std::vector<std::string> lines;
    // Lines(3) gives "L1\r\n", "L2\r\n", "L3\r\n". The same list is passed as both the sent and
    // the logged texts, so logged_ can be compared directly with Lines(n).
    for (int i = 1; i <= count; ++i) lines.push_back("L" + std::to_string(i) + "\r\n");
    return lines;
  }
  std::string Written() const {
    // This joins all writes so a test can check the content without caring how it was split into
    // writes.
    std::string all;
    for (const std::string& write : writes_) all += write;
    return all;
  }
  void At(std::int64_t ms) {
    // The clock must move before Flush, because Flush decides from the current time which waiting
    // lines may go now.
    nowMs_ = ms;
    ASSERT_TRUE(pacer_.Flush());
  }

  std::int64_t nowMs_ = 1000000;
  bool linkUp_ = true;
  std::vector<std::string> writes_;
  std::vector<std::string> logged_;
  Pacer pacer_;
};

TEST_F(PacerTest, BurstThenOneLinePerIntervalAndTheCreditRefills) {
  // With a burst of 5 and an interval of 2000 ms, eight lines send L1 to L5 at once in a single
  // write and leave three waiting. At +1999 nothing more goes, at +2000 L6 goes, and at +6000 the
  // 4000 ms that passed since then let L7 and L8 go together.
  pacer_.SetPace(5, 2000);
  const std::int64_t start = nowMs_;
  ASSERT_TRUE(pacer_.Send(Lines(8), Lines(8)));
  EXPECT_EQ(writes_, std::vector<std::string>{"L1\r\nL2\r\nL3\r\nL4\r\nL5\r\n"}) << "one write";
  EXPECT_EQ(pacer_.Waiting(), 3u);
  At(start + 1999);
  EXPECT_EQ(writes_.size(), 1u) << "not a line before its interval";
  At(start + 2000);
  EXPECT_EQ(writes_.back(), "L6\r\n");
  At(start + 6000);  // two intervals later: two lines of credit
  EXPECT_EQ(writes_.back(), "L7\r\nL8\r\n");
  EXPECT_EQ(logged_, Lines(8));

  // Quiet for long: the whole burst is back, and no more.
  nowMs_ = start + 60000;
  ASSERT_TRUE(pacer_.Send(Lines(6), Lines(6)));
  EXPECT_EQ(writes_.back(), "L1\r\nL2\r\nL3\r\nL4\r\nL5\r\n");
  EXPECT_EQ(pacer_.Waiting(), 1u);
}

TEST_F(PacerTest, IntervalZeroSendsEverythingInOneWrite) {
  // An interval of 0 turns pacing off. All 200 lines go in one write even though the burst is 5.
  pacer_.SetPace(5, 0);
  ASSERT_TRUE(pacer_.Send(Lines(200), Lines(200)));
  EXPECT_EQ(writes_.size(), 1u);
  EXPECT_EQ(logged_.size(), 200u);
  EXPECT_EQ(pacer_.Waiting(), 0u);
}

TEST_F(PacerTest, EachLineOfATextCountsAndItIsLoggedWithItsLastLine) {
  pacer_.SetPace(2, 1000);
  // Credit counts lines, not texts. The three-line text A can send only two lines at first, and
  // its masked log text waits until its last line A3 leaves at +1000. B is still waiting at that
  // point.
  ASSERT_TRUE(pacer_.Send({"A1\r\nA2\r\nA3\r\n", "B\r\n"}, {"A masked", "B masked"}));
  EXPECT_EQ(Written(), "A1\r\nA2\r\n");
  EXPECT_TRUE(logged_.empty()) << "the text is not all out yet";
  At(nowMs_ + 1000);
  EXPECT_EQ(Written(), "A1\r\nA2\r\nA3\r\n");
  EXPECT_EQ(logged_, std::vector<std::string>{"A masked"});
}

TEST_F(PacerTest, RepliesJumpWhatWaitsAndAreNeverHeld) {
  pacer_.SetPace(1, 2000);
  ASSERT_TRUE(pacer_.Send(Lines(3), Lines(3)));
  // SendNow writes at once, ahead of L2 and L3, which are still waiting.
  ASSERT_TRUE(pacer_.SendNow("PONG :x\r\n", "PONG :x\r\n"));
  ASSERT_TRUE(pacer_.SendNow("PONG :y\r\n", "PONG :y\r\n"));
  EXPECT_EQ(Written(), "L1\r\nPONG :x\r\nPONG :y\r\n");
  // The replies used credit as the server counts them: L2 waits for them.
  At(nowMs_ + 2000);
  EXPECT_EQ(Written(), "L1\r\nPONG :x\r\nPONG :y\r\n");
  At(nowMs_ + 4000);
  EXPECT_EQ(Written(), "L1\r\nPONG :x\r\nPONG :y\r\nL2\r\n");
}

TEST_F(PacerTest, ALinkThatIsGoneTakesNothingAndKeepsNothingQueued) {
  pacer_.SetPace(1, 2000);
  ASSERT_TRUE(pacer_.Send(Lines(3), Lines(3)));
  linkUp_ = false;
  nowMs_ += 2000;
  // When the write fails, Flush reports false and the pacer drops every queued line instead of
  // keeping it for later.
  EXPECT_FALSE(pacer_.Flush());
  EXPECT_EQ(pacer_.Waiting(), 0u);
  linkUp_ = true;
  // Clear after the link is back sends nothing, so the only write ever made is the first L1.
  pacer_.Clear();
  EXPECT_EQ(Written(), "L1\r\n");
}

// The registration dialogue: each row a server line and what the bridge
// does about it.
struct Exchange {
  // A row that gives only the server line expects no sends, no log, no welcome, no give-up and no
  // rejoin. Such a row asserts that the line is ignored.
  Exchange(std::string line, std::vector<std::string> sends = {}, std::string logLine = "",
           bool welcome = false, bool quit = false, std::string join = "")
      : serverLine(std::move(line)), send(std::move(sends)), log(std::move(logLine)),
        welcomed(welcome), giveUp(quit), rejoin(std::move(join)) {}
  std::string serverLine;
  std::vector<std::string> send;
  std::string log;
  bool welcomed;
  bool giveUp;
  std::string rejoin;
};

void ExpectAnswers(Registration& registration, const std::vector<Exchange>& exchanges) {
  // All rows go to the same Registration in order, so state such as the current nick carries from
  // one row to the next. SCOPED_TRACE names the server line of any failing row.
  for (const Exchange& exchange : exchanges) {
    SCOPED_TRACE(exchange.serverLine);
    const Registration::Answer answer = registration.OnServerLine(exchange.serverLine);
    EXPECT_EQ(answer.send, exchange.send);
    EXPECT_EQ(answer.log, exchange.log);
    EXPECT_EQ(answer.welcomed, exchange.welcomed);
    EXPECT_EQ(answer.giveUp, exchange.giveUp);
    EXPECT_EQ(answer.rejoin, exchange.rejoin);
  }
}

TEST(Registration, OnlyRegisteringLinesAtConnectTheRestAfterTheWelcome) {
  Registration registration({"PASS secret", "JOIN #a", "cap ls 302", "NICK bridge",
                             "PRIVMSG NickServ :IDENTIFY pw", "USER b 0 * :B", "CAP END"});
  // Begin keeps only the registering lines (PASS, CAP in any letter case, NICK and USER) in their
  // configured order. JOIN and the NickServ PRIVMSG are held back for AfterWelcome.
  EXPECT_EQ(registration.Begin(), (std::vector<std::string>{"PASS secret", "cap ls 302",
                                                            "NICK bridge", "USER b 0 * :B",
                                                            "CAP END"}));
  EXPECT_EQ(registration.AfterWelcome(),
            (std::vector<std::string>{"JOIN #a", "PRIVMSG NickServ :IDENTIFY pw"}));
  // A 001 counts as the welcome even with a message-tag prefix. The NOTICE before it draws no
  // answer.
  ExpectAnswers(registration, {{":irc.test NOTICE * :*** Looking up your hostname"},
                     {"@t=1 :irc.test 001 bridge :Welcome", {}, "", true}});
  EXPECT_TRUE(registration.Welcomed());

  // With no registering line there is nothing to wait for, and neither 001 nor 433 draws an
  // answer.
  Registration nothingToRegister({"JOIN #a"});
  EXPECT_FALSE(nothingToRegister.Waits());
  ExpectAnswers(nothingToRegister, {{":irc.test 001 x :Welcome"}, {":irc.test 433 * x :in use"}});
}

TEST(Registration, RefusedNickTriesNineOthersThenGivesUpAndStartsOverAtTheNextConnect) {
  Registration registration({"NICK bridge", "USER b 0 * :B"});
  registration.Begin();
  // The nick refusals 432, 433, 436 and 437 are all treated as "in use". The alternatives go
  // bridge_, then bridge1 to bridge8, nine in all, and a refusal of bridge8 gives up.
  std::vector<Exchange> exchanges{
      {":irc.test 433 * bridge :Nickname is already in use", {"NICK bridge_"},
       "Nick [bridge] in use; trying [bridge_]"},
      {":irc.test 432 * bridge_ :Erroneous nickname", {"NICK bridge1"},
       "Nick [bridge_] in use; trying [bridge1]"}};
  for (int i = 1; i < 8; ++i) {
    const std::string from = "bridge" + std::to_string(i);
    const std::string to = "bridge" + std::to_string(i + 1);
    // For i from 1 to 7, odd i uses 436 and even i uses 437. Each row refuses bridge<i> and
    // expects NICK bridge<i+1>.
    exchanges.push_back({":irc.test " + std::string(i % 2 ? "436" : "437") + " * " + from + " :no",
                         {"NICK " + to}, "Nick [" + from + "] in use; trying [" + to + "]"});
  }
  exchanges.push_back({":irc.test 433 * bridge8 :in use", {},
                       "Nick [bridge8] in use; no nick left to try", false, true});
  ExpectAnswers(registration, exchanges);

  // After giving up, Begin starts over from the configured nick. Once the welcome has come, a 433
  // naming another nick is ignored and the nick stays bridge_.
  EXPECT_EQ(registration.Begin(), (std::vector<std::string>{"NICK bridge", "USER b 0 * :B"}));
  ExpectAnswers(registration, {{":irc.test 433 * bridge :in use", {"NICK bridge_"},
                      "Nick [bridge] in use; trying [bridge_]"},
                     {":irc.test 001 bridge_ :Welcome", {}, "", true},
                     {":irc.test 433 bridge_ other :in use"}});
  EXPECT_EQ(registration.Nick(), "bridge_");
}

TEST(Registration, KickFromARegisterLinesChannelAsksForItsJoinAgain) {
  Registration registration({"NICK bridge", "JOIN #a,#B keyA"});
  registration.Begin();
  // "JOIN #a,#B keyA" pairs keyA with #a only, so a kick from #a rejoins with the key and a kick
  // from #b rejoins "JOIN #B" without one. Channel and nick are compared case-insensitively. After
  // the bridge's own NICK change, kicks aimed at "renamed" count as kicks of the bridge.
  ExpectAnswers(registration,
      {{":irc.test 001 bridge :Welcome", {}, "", true},
       {":op!o@h KICK #a bridge :out", {}, "", false, false, "JOIN #a keyA"},
       {":op!o@h KICK #b Bridge :case as the server folds it", {}, "", false, false, "JOIN #B"},
       {":op!o@h KICK #a someone :not us"},
       {":op!o@h KICK #elsewhere bridge :not joined by the register lines"},
       {":bridge!b@h NICK :renamed"},
       {":op!o@h KICK #a renamed :the new nick", {}, "", false, false, "JOIN #a keyA"}});
}

// The back-off, driven by the link's signals: doubled per drop up to 5 min,
// started over by a welcome (not by a connection alone), and held by the
// Disconnect button until the next connect.
using ReconnectTest = testing::LinkTest;

TEST_F(ReconnectTest, BacksOffUntilAWelcomeAndRestsAfterDisconnect) {
  // Each value is read after a LinkDown. A second LinkDown with no LinkUp in between keeps 120.
  // Later drops double the delay up to 300 s, LinkReady resets it to the first delay, and between
  // DisconnectRequested and ConnectRequested a drop logs no attempt.
  Reconnector reconnector(*link_);
  reconnector.SetFirstDelayMs(60000);  // no attempt runs during the test
  const auto drop = [&] {
    emit link_->LinkDown();
    return reconnector.DelayMs() / 1000;
  };
  EXPECT_EQ(drop(), 120);
  EXPECT_EQ(drop(), 120) << "one drop can end in two events";
  for (const int expected : {240, 300, 300}) {
    emit link_->LinkUp();  // connected, but not welcomed: the back-off goes on
    EXPECT_EQ(drop(), expected);
  }
  emit link_->LinkReady();
  EXPECT_EQ(reconnector.DelayMs(), 60000);

  emit link_->DisconnectRequested();
  const std::string before = Log();
  drop();
  EXPECT_EQ(Log(), before) << "no attempt after Disconnect";
  emit link_->ConnectRequested();
  drop();
  EXPECT_EQ(Log().substr(before.size()), testing::LogLine("Reconnect attempt 1 in 60 s"));
}

}  // namespace
}  // namespace nuvik::link
