// The bridge's account: the CAP and SASL exchange line by line, the
// AUTHENTICATE pieces, the files that hold its secrets, the lines it sends
// in place of register lines and what it says after the welcome.
#include <QByteArray>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "host/paths.h"
#include "link/account.h"
#include "link/sasl.h"
#include "link/winsock.h"
#include "link/secret_file.h"
#include "link_fixture.h"
#include "support/temp_world.h"

namespace nuvik::link {
namespace {

using testing::WaitFor;
using Lines = std::vector<std::string>;

// Plays a server's lines into a fresh exchange; gives every line it sent.
Lines Exchange(SaslLogin& login, const Lines& serverLines) {
  // Restart comes first so the same login can be replayed. kFirstLine is seeded into the result
  // because OnLine only returns answers to server lines.
  login.Restart();
  Lines sent = {SaslLogin::kFirstLine};
  for (const std::string& line : serverLines)
    for (std::string& answer : login.OnLine(line)) sent.push_back(std::move(answer));
  return sent;
}

// The size is passed explicitly so that embedded NUL bytes survive the conversion.
std::string Base64(const std::string& bytes) {
  return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())).toBase64().toStdString();
}

std::string FromBase64(const std::string& text) {
  return QByteArray::fromBase64(QByteArray::fromStdString(text)).toStdString();
}

// "CAP * LS *" marks a continued list. sasl appears only on the last line and in its
// "sasl=PLAIN,EXTERNAL" value form, yet is still found. The 001 line yields nothing.
TEST(SaslLogin, PlainLogsInThroughAMultiLineCapList) {
  SaslLogin login(SaslMechanism::kPlain, "bot", "secret");
  const Lines sent = Exchange(login, {
      ":srv CAP * LS * :multi-prefix away-notify",
      ":srv CAP * LS :sasl=PLAIN,EXTERNAL account-tag",
      ":srv CAP * ACK :sasl",
      "AUTHENTICATE +",
      ":srv 900 * bot!bot@h bot :You are now logged in as bot",
      ":srv 903 * :SASL authentication successful",
      ":srv 001 bot :Welcome",  // no longer the exchange's business
  });
  // The PLAIN credential is NUL, "bot", NUL, "secret": 1+3+1+6 = 11 bytes, all sent in one piece.
  EXPECT_EQ(sent, (Lines{"CAP LS 302", "CAP REQ :sasl", "AUTHENTICATE PLAIN",
                         "AUTHENTICATE " + Base64(std::string("\0bot\0secret", 11)), "CAP END"}));
  EXPECT_EQ(login.CurrentState(), SaslLogin::State::kLoggedIn);
  EXPECT_EQ(login.Account(), "bot");
  EXPECT_EQ(login.Failure(), "");

  // A new connection starts over.
  login.Restart();
  // Restart resets both the state and the account name.
  EXPECT_EQ(login.CurrentState(), SaslLogin::State::kNegotiating);
  EXPECT_EQ(login.Account(), "");
}

TEST(SaslLogin, ExternalSendsAnEmptyResponse) {
  SaslLogin login(SaslMechanism::kExternal, "", "");
  // EXPECT_EQ (1): An ACK naming the nick "bot" with a trailing space is still accepted.
  EXPECT_EQ(Exchange(login, {":srv CAP * LS :sasl", ":srv CAP bot ACK :sasl ", "AUTHENTICATE +",
                             ":srv 903 bot :SASL authentication successful"}),
            (Lines{"CAP LS 302", "CAP REQ :sasl", "AUTHENTICATE EXTERNAL", "AUTHENTICATE +",
                   "CAP END"}));
}

TEST(SaslLogin, FailsWithTheServersReasonAndSendsNothingMore) {
  struct Row {
    const char* name;
    Lines serverLines;
    std::string failure;
  };
  const Lines acked = {":srv CAP * LS :sasl", ":srv CAP * ACK :sasl", "AUTHENTICATE +"};
  const auto after = [&](std::string line) {
    Lines lines = acked;
    lines.push_back(std::move(line));
    return lines;
  };
  // Failures after the ACK carry the server's trailing text; 908 puts its mechanism list before
  // that text. Failures before the ACK all read "sasl not offered": "sasl-like" does not count as
  // sasl, and neither do NAK, an unknown CAP or a welcome that arrives first.
  const Row rows[] = {
      {"wrong password", after(":srv 904 * :SASL authentication failed"),
       "SASL authentication failed"},
      {"too long", after(":srv 905 bot :SASL message too long"), "SASL message too long"},
      {"aborted", after(":srv 906 bot :SASL authentication aborted"), "SASL authentication aborted"},
      {"mechanism not offered", after(":srv 908 bot EXTERNAL :are available SASL mechanisms"),
       "EXTERNAL are available SASL mechanisms"},
      {"nick locked", after(":srv 902 bot :You must use a nick assigned to you"),
       "You must use a nick assigned to you"},
      {"sasl not in the list", {":srv CAP * LS * :sasl-like", ":srv CAP * LS :multi-prefix"},
       "sasl not offered"},
      {"sasl refused", {":srv CAP * LS :sasl", ":srv CAP * NAK :sasl"}, "sasl not offered"},
      {"CAP unknown", {":srv 421 * CAP :Unknown command"}, "sasl not offered"},
      {"welcomed unlogged", {":srv 001 bot :Welcome"}, "sasl not offered"},
  };
  for (const Row& row : rows) {
    SaslLogin login(SaslMechanism::kPlain, "bot", "secret");
    Exchange(login, row.serverLines);
    EXPECT_EQ(login.CurrentState(), SaslLogin::State::kFailed) << row.name;
    EXPECT_EQ(login.Failure(), row.failure) << row.name;
    // Even a success that follows does not end the CAP exchange.
    EXPECT_TRUE(login.OnLine(":srv 903 * :SASL authentication successful").empty()) << row.name;
  }
}

// Base64 of n bytes is 4*ceil(n/3) characters. Password 1 gives 6 bytes and 8 characters. Password
// 295 gives 300 bytes and exactly 400 characters, then "+". Password 296 gives 301 bytes: 404 =
// 400+4. Password 700 gives 705 bytes: 940 = 400+400+140.
TEST(SaslLogin, CredentialsGoInPiecesOf400BytesEndedByAPlusAfterAFullOne) {
  // The PLAIN text is NUL bot NUL password: 5 bytes more than the password.
  struct Row {
    std::size_t passwordBytes;
    std::vector<std::size_t> pieceSizes;  // "+" as 0
  };
  const Row rows[] = {
      {1, {8}},                // short: one piece
      {295, {400, 0}},         // 300 bytes, exactly one full piece
      {296, {400, 4}},         // one byte over
      {595, {400, 400, 0}},    // exactly two
      {700, {400, 400, 140}},
  };
  for (const Row& row : rows) {
    std::string password(row.passwordBytes, 'p');
    // A distinct last byte makes any lost tail show up in the decoded comparison.
    password.back() = '!';
    SaslLogin login(SaslMechanism::kPlain, "bot", password);
    const Lines sent = Exchange(login, {":srv CAP * LS :sasl", ":srv CAP * ACK :sasl", "AUTHENTICATE +"});
    // The first three sent lines are CAP LS 302, CAP REQ :sasl and AUTHENTICATE PLAIN.
    ASSERT_EQ(sent.size(), 3 + row.pieceSizes.size()) << row.passwordBytes;
    std::string encoded;
    for (std::size_t i = 0; i < row.pieceSizes.size(); ++i) {
      const std::string& line = sent[3 + i];
      ASSERT_TRUE(line.starts_with("AUTHENTICATE ")) << line;
      // 13 is the length of "AUTHENTICATE ".
      const std::string piece = line.substr(13);
      if (row.pieceSizes[i] == 0) {
        EXPECT_EQ(piece, "+") << row.passwordBytes;
      } else {
        EXPECT_EQ(piece.size(), row.pieceSizes[i]) << row.passwordBytes;
        encoded += piece;
      }
    }
    // The pieces joined back together must decode to the whole credential.
    EXPECT_EQ(FromBase64(encoded), std::string("\0bot\0", 5) + password) << row.passwordBytes;
  }
}

class SecretFileTest : public ::testing::Test {
 protected:
  // A file of the world's temp folder with these bytes and mode; its path text.
  std::string Make(const std::string& name, const std::string& bytes, mode_t mode) {
    // chmod works on the native path. The returned text uses the backslash form that the settings
    // hold, and refusals quote it in native form.
    const std::string native = world_.InTemp(name);
    world_.Write(native, bytes);
    EXPECT_EQ(::chmod(native.c_str(), mode), 0);
    return world_.TempText() + "\\" + name;
  }

  nuvik::testing::TempWorld world_;
};

TEST_F(SecretFileTest, OnlyAPrivateFileOfTheUserIsRead) {
  std::string content;
  const std::string own = Make("own", "pw\r\nsecond line\r\n", 0600);
  // FirstLine strips the line end, whether CRLF or LF alone.
  ASSERT_TRUE(ReadSecretFile("Secret", own, 1024, &content));
  EXPECT_EQ(FirstLine(content), "pw");
  EXPECT_EQ(FirstLine("lf only\nx"), "lf only");

  // The link points to the 0600 file, yet it is refused for being a link.
  ASSERT_EQ(::symlink(world_.InTemp("own").c_str(), world_.InTemp("link").c_str()), 0);
  struct Row {
    const char* name;
    std::string path;
    std::string reason;  // after "Secret <native path> "
  };
  const Row rows[] = {
      {"readable by the group", Make("group", "pw\n", 0640),
       "can be read by others; use chmod 600 " + world_.InTemp("group")},
      {"readable by all", Make("all", "pw\n", 0604),
       "can be read by others; use chmod 600 " + world_.InTemp("all")},
      {"writable by others", Make("writable", "pw\n", 0602), "is writable by others; use chmod go-w"},
      {"a link", world_.TempText() + "\\link", "is a symbolic link; name the file itself"},
      {"too long", Make("big", std::string(2048, 'x'), 0600), "is too long for what it should hold"},
  };
  for (const Row& row : rows) {
    // Preset so that each row shows a refusal clears the output.
    content = "left over";
    const Result read = ReadSecretFile("Secret", row.path, 1024, &content);
    EXPECT_EQ(read.Reason(), "Secret " + NativePath(row.path) + " " + row.reason) << row.name;
    EXPECT_EQ(content, "") << row.name;
  }
  // A missing file fails too; its reason is not checked.
  EXPECT_FALSE(ReadSecretFile("Secret", world_.TempText() + "\\missing", 1024, &content));

  // A private file in a folder another user can write: he could swap it.
  ::chmod(world_.temp.c_str(), 0777);
  const Result swappable = ReadSecretFile("Secret", own, 1024, &content);
  ::chmod(world_.temp.c_str(), 0755);
  EXPECT_EQ(swappable.Reason(), "Secret " + world_.InTemp("own") + " lies in " + world_.temp +
                                    ", which is writable by others; use chmod go-w " + world_.temp);
  EXPECT_EQ(content, "");
}

class AccountTest : public SecretFileTest {
 protected:
  LinkSettings settings_;
  Account account_;
};

// Every row sets all three settings, so nothing carries over between rows. An empty refusal means
// connecting is allowed.
TEST_F(AccountTest, SettingsThatCannotBeUsedKeepTheLinkFromConnecting) {
  struct Row {
    const char* name;
    std::string user, passwordFile, certificate;
    std::string refusal;
  };
  const std::string good = Make("pw", "pw\n", 0600);
  const std::string open = Make("open", "pw\n", 0644);
  const std::string empty = Make("empty", "\npw\n", 0600);
  const std::string noPem = Make("cert", "no certificate here", 0600);
  const Row rows[] = {
      {"nothing set", "", "", "", ""},
      {"plain", "bot", good, "", ""},
      {"no password file", "bot", "", "", "Setting \"SASL user\" needs \"SASL password file\""},
      {"no user", "", good, "", "Setting \"SASL password file\" needs \"SASL user\""},
      {"file open to others", "bot", open, "",
       "SASL password file " + world_.InTemp("open") + " can be read by others; use chmod 600 " +
           world_.InTemp("open")},
      {"empty first line", "bot", empty, "",
       "Setting \"SASL password file\": no password on the first line of [" + empty + "]"},
      {"not a certificate", "", "", noPem,
       "Setting \"TLS client certificate\": no certificate in [" + noPem + "]"},
  };
  // Refusals for a file's mode quote the native path, while refusals about content quote the
  // setting's text in brackets.
  for (const Row& row : rows) {
    settings_.saslUser = row.user;
    settings_.saslPasswordFile = row.passwordFile;
    settings_.tlsClientCertificate = row.certificate;
    account_.Configure(settings_);
    EXPECT_EQ(account_.ConnectRefusal(true), row.refusal) << row.name;
  }
}

// A SASL user puts "CAP LS 302" first and drops the register lines' CAP lines. A nick drops NICK
// and USER and appends its own after the rest. An unset real name falls back to the nick.
TEST_F(AccountTest, TheAccountReplacesTheRegisterLinesItOwns) {
  const Lines registerLines = {"PASS server", "CAP REQ :multi-prefix", "NICK old",
                               "USER old 0 * :Old", "JOIN #c"};
  struct Row {
    const char* name;
    std::string user, nick, realName;
    Lines lines;
  };
  const std::string password = Make("pw", "pw\n", 0600);
  const Row rows[] = {
      {"nothing set", "", "", "", registerLines},
      {"SASL owns CAP", "bot", "", "",
       {"CAP LS 302", "PASS server", "NICK old", "USER old 0 * :Old", "JOIN #c"}},
      {"Nick owns NICK and USER", "", "bridge", "The Bridge",
       {"PASS server", "CAP REQ :multi-prefix", "JOIN #c", "NICK bridge",
        "USER bridge 0 * :The Bridge"}},
      {"both, real name defaults to the nick", "bot", "bridge", "",
       {"CAP LS 302", "PASS server", "JOIN #c", "NICK bridge", "USER bridge 0 * :bridge"}},
  };
  for (const Row& row : rows) {
    settings_.saslUser = row.user;
    // The password file is set only with a user, since either one alone is refused.
    settings_.saslPasswordFile = row.user.empty() ? "" : password;
    settings_.nick = row.nick;
    settings_.realName = row.realName;
    account_.Configure(settings_);
    EXPECT_EQ(account_.RegisterLines(registerLines), row.lines) << row.name;
  }
}

TEST_F(AccountTest, SaysWhoItIsAfterTheWelcomeAndFailsAnUnfinishedLogin) {
  settings_.saslUser = "bot";
  settings_.saslPasswordFile = Make("pw", "pw\n", 0600);
  account_.Configure(settings_);
  // The 900 line names the account "acct", not the user "bot". The 001 target "bot_" is taken as
  // the registered nick.
  account_.Begin();
  for (const char* line : {":srv CAP * LS :sasl", ":srv CAP * ACK :sasl", "AUTHENTICATE +",
                           ":srv 900 * bot!u@h acct :You are now logged in as acct"})
    EXPECT_FALSE(account_.OnServerLine(line).loginFailure) << line;
  EXPECT_EQ(account_.OnServerLine(":srv 903 * :done").send, Lines{"CAP END"});
  const Account::Step welcome = account_.OnServerLine(":srv 001 bot_ :Welcome");
  EXPECT_EQ(welcome.say, (Lines{"Registered as [bot_]", "Logged in as [acct]"}));
  // A second welcome on the same connection says nothing.
  EXPECT_TRUE(account_.OnServerLine(":srv 001 bot_ :Welcome").say.empty());

  // The next connection logs in afresh; a refusal ends it.
  account_.Begin();
  for (const char* line : {":srv CAP * LS :sasl", ":srv CAP * ACK :sasl", "AUTHENTICATE +"})
    account_.OnServerLine(line);
  EXPECT_EQ(account_.OnServerLine(":srv 904 * :SASL authentication failed").loginFailure,
            "SASL authentication failed");
}

TEST_F(AccountTest, RegainsItsNickWhileRunningUnderAnother) {
  settings_.nick = "bridge";
  account_.Configure(settings_);
  // The short interval speeds the test up. Waiting for two signals shows that attempts repeat
  // while the nick is still taken.
  account_.SetRegainIntervalMs(20);
  QSignalSpy sent(&account_, &Account::SendLine);
  account_.Begin();
  EXPECT_EQ(account_.OnServerLine(":srv 001 bridge_ :Welcome").say, Lines{"Registered as [bridge_]"});
  ASSERT_TRUE(WaitFor([&] { return sent.count() >= 2; }));
  EXPECT_EQ(sent.first().first().value<std::string>(), "NICK bridge");

  // Someone else's nick change is not ours; our own is, in any case.
  account_.OnServerLine(":other!u@h NICK :bridge");
  EXPECT_EQ(account_.CurrentNick(), "bridge_");
  account_.OnServerLine(":Bridge_!u@h NICK :Bridge");
  EXPECT_EQ(account_.CurrentNick(), "Bridge");
  sent.clear();
  QTest::qWait(100);
  EXPECT_EQ(sent.count(), 0);

  // Welcomed under the nick itself: nothing to regain.
  account_.OnLinkDown();
  account_.Begin();
  account_.OnServerLine(":srv 001 bridge :Welcome");
  QTest::qWait(100);
  EXPECT_EQ(sent.count(), 0);
}

// The link with an account, against a server the test scripts line by line.
class AccountLinkTest : public testing::LinkTest {
 protected:
  // peer_ is the server's side of the connection.
  void ServerSays(const std::string& lines) { peer_->write(lines.data(), static_cast<qint64>(lines.size())); }
  // What the server receives from now until `text` has come.
  std::string Next(const std::string& text) {
    // Only text received after this call is searched. The WaitFor result is ignored, so on a
    // timeout whatever arrived is returned and the comparison shows it.
    const std::size_t from = ServerReceived().size();
    WaitFor([&] { return ServerReceived().find(text, from) != std::string::npos; });
    return ServerReceived().substr(from);
  }
  bool LogHolds(const std::string& message) {
    return WaitFor([&] { return Log().find(testing::LogLine(message)) != std::string::npos; });
  }
};

TEST_F(AccountLinkTest, PlainLoginInPiecesBeforeTheWelcomeAndNoSecretInTheLog) {
  // NUL bot NUL password: 300 bytes, so exactly one full piece and a "+".
  const std::string password = "pw-" + std::string(291, 'x') + "!";
  Configure({{"SASL user", "bot"},
             {"SASL password file", PrivateFile("pw", password + "\n")},
             {"Register lines", "CAP REQ :multi-prefix\nNICK bot\nUSER bot 0 * :B\nJOIN #c"},
             {"Send interval", "0"}});
  ConnectToServer();
  // Before any server line, CAP LS replaces CAP REQ and NICK and USER go out. JOIN is held back
  // until the welcome.
  EXPECT_EQ(Next("USER bot 0 * :B\r\n"), "CAP LS 302\r\nNICK bot\r\nUSER bot 0 * :B\r\n");

  ServerSays(":srv CAP * LS * :multi-prefix\r\n:srv CAP * LS :sasl=PLAIN\r\n");
  EXPECT_EQ(Next("\r\n"), "CAP REQ :sasl\r\n");
  ServerSays(":srv CAP * ACK :sasl\r\n");
  EXPECT_EQ(Next("\r\n"), "AUTHENTICATE PLAIN\r\n");
  // A "+" sent in trailing form (":+") is also accepted.
  ServerSays("AUTHENTICATE :+\r\n");
  const std::string encoded = Base64(std::string("\0bot\0", 5) + password);
  ASSERT_EQ(encoded.size(), 400u);
  EXPECT_EQ(Next("AUTHENTICATE +\r\n"), "AUTHENTICATE " + encoded + "\r\nAUTHENTICATE +\r\n");
  ServerSays(":srv 900 bot bot!b@h acct :You are now logged in as acct\r\n"
             ":srv 903 bot :SASL authentication successful\r\n");
  EXPECT_EQ(Next("\r\n"), "CAP END\r\n");
  ServerSays(":srv 001 bot :Welcome\r\n");
  EXPECT_EQ(Next("JOIN #c\r\n"), "JOIN #c\r\n");

  ASSERT_TRUE(LogHolds("Logged in as [acct]"));
  const std::string log = Log();
  EXPECT_NE(log.find(testing::LogLine("Registered as [bot]") + testing::LogLine("Logged in as [acct]")),
            std::string::npos);
  // Both the sent and the received AUTHENTICATE lines are logged masked.
  EXPECT_NE(log.find("Sent: [AUTHENTICATE ****\r\n]"), std::string::npos);
  EXPECT_NE(log.find("Recieved: [AUTHENTICATE ****\r\n]"), std::string::npos);
  // A 40-character prefix is checked as well, so a partial leak would also fail.
  for (const std::string& secret : {password, encoded, encoded.substr(0, 40)})
    EXPECT_EQ(log.find(secret), std::string::npos) << secret;
}

// What came in the same arrival before the failure is delivered; nothing
// after it is taken.
TEST_F(AccountLinkTest, AFailedLoginClosesTheLinkAndSendsNothingMore) {
  // Delivering to "Reader" writes what the server sent into Reader.interface.POF.
  Configure({{"SASL user", "bot"},
             {"SASL password file", PrivateFile("pw", "wrong\n")},
             {"Register lines", "NICK bot\nUSER bot 0 * :B\nJOIN #c"},
             {"Send interval", "0"},
             {"Deliver to", "Reader"}});
  QSignalSpy down(link_.get(), &Link::LinkDown);
  ConnectToServer();
  Next("USER bot 0 * :B\r\n");
  ServerSays(":srv CAP * LS :sasl\r\n:srv CAP * ACK :sasl\r\nAUTHENTICATE +\r\n");
  Next("AUTHENTICATE " + Base64(std::string("\0bot\0wrong", 10)) + "\r\n");
  // All three lines arrive in one write. The NOTICE before the failure is delivered, and the
  // welcome after it is dropped.
  ServerSays(":srv NOTICE bot :before\r\n:srv 904 bot :SASL authentication failed\r\n"
             ":srv 001 bot :Welcome\r\n");
  ASSERT_TRUE(LogHolds("SASL login failed: SASL authentication failed"));
  const std::string delivered = File("Reader.interface.POF");
  EXPECT_NE(delivered.find("SET SOURCE = 127.0.0.1\r\n:srv NOTICE bot :before\r\n"),
            std::string::npos)
      << delivered;
  EXPECT_EQ(delivered.find("Welcome"), std::string::npos) << delivered;
  EXPECT_EQ(down.count(), 1);
  EXPECT_TRUE(WaitFor([&] { return peer_->state() != QAbstractSocket::ConnectedState; }));
  // From the first AUTHENTICATE on, neither CAP END nor JOIN may have been sent.
  const std::string after = ServerReceived().substr(ServerReceived().find("AUTHENTICATE "));
  EXPECT_EQ(after.find("CAP END"), std::string::npos);
  EXPECT_EQ(after.find("JOIN"), std::string::npos);
  EXPECT_EQ(Log().find("Registered as"), std::string::npos);
}

TEST_F(AccountLinkTest, TheBridgesOwnNickReplacesTheRegisterLinesNick) {
  Configure({{"Nick", "bridge"},
             {"Real name", "The Bridge"},
             {"Register lines", "NICK old\nUSER old 0 * :Old\nJOIN #c"},
             {"Send interval", "0"}});
  ConnectToServer();
  EXPECT_EQ(Next("USER bridge 0 * :The Bridge\r\n"), "NICK bridge\r\nUSER bridge 0 * :The Bridge\r\n");
  // When the nick is in use, the link retries with an underscore appended.
  ServerSays(":srv 433 * bridge :Nickname is already in use\r\n");
  EXPECT_EQ(Next("\r\n"), "NICK bridge_\r\n");
  ServerSays(":srv 001 bridge_ :Welcome\r\n");
  EXPECT_EQ(Next("JOIN #c\r\n"), "JOIN #c\r\n");
  EXPECT_TRUE(LogHolds("Registered as [bridge_]"));
  // No SASL user is set, so there is no login to report.
  EXPECT_EQ(Log().find("Logged in as"), std::string::npos);
}

TEST_F(AccountLinkTest, AClientCertificateWithoutTlsIsRefusedAndNothingIsSent) {
  std::string pem;
  // openssl's output, including stderr, is concatenated with the certificate and key into the
  // captured text.
  ASSERT_EQ(nuvik::testing::RunCommand(
                "cd " + world_.temp + " && openssl req -x509 -newkey ec -pkeyopt "
                "ec_paramgen_curve:prime256v1 -nodes -keyout key.pem -out cert.pem -subj /CN=bot "
                "-days 2 2>&1 && cat cert.pem key.pem", &pem), 0) << pem;
  Configure({{"TLS client certificate", PrivateFile("client.pem", pem)}});
  link_->ConnectRequest();
  // The fixture's server address here is not TLS, so the certificate setting is refused before
  // connecting.
  EXPECT_TRUE(LogHolds("Error: [Setting \"TLS client certificate\" needs TLS (\"Remote TLS\" = "
                       "Yes); not connecting]"));
  // Within 300 ms no connection reaches the listening server, nothing is logged as connecting, and
  // the socket stays closed.
  EXPECT_FALSE(server_.waitForNewConnection(300));
  EXPECT_EQ(Log().find("Connecting..."), std::string::npos);
  EXPECT_EQ(link_->Socket().State(), Winsock::kClosed);
}

}  // namespace
}  // namespace nuvik::link
