// Accounts against real servers: InspIRCd with Atheme services linked to
// it, an account registered through NickServ with a certificate
// fingerprint added. PLAIN with the right password logs in (the headless
// bridge says so on stderr), a wrong one is refused and tried again with
// the back-off, EXTERNAL with the certificate logs in over TLS.
#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <signal.h>

#include <memory>

#include "atheme_services.h"
#include "data/data.h"
#include "host/paths.h"
#include "inspircd_server.h"
#include "link/loopback_irc_server.h"
#include "link/reconnect.h"
#include "link_fixture.h"
#include "raw_irc_client.h"
#include "support/done.h"

namespace nuvik::link::testing {
namespace {

using nuvik::testing::Done;

// The account name is also the nick that registers it with NickServ, so the bridge's login is
// later reported as "Logged in as [nuvikacct]".
constexpr const char* kAccount = "nuvikacct";
// The PLAIN test checks that this password never shows up in the bridge's log.
constexpr const char* kPassword = "correct-horse-battery";

// A server certificate for 127.0.0.1 (its own CA) and a client certificate.
const char* const kMakeCertificates = R"(set -e
cd "$1"
new() { openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 "$@" 2>/dev/null; }
new -keyout server.key -out server.pem -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1
new -keyout client.key -out client.pem -subj /CN=nuvik-bridge
cat client.pem client.key > client-both.pem
)";

// Gives an empty string when the file cannot be opened, so callers get empty content instead of an
// error.
std::string ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

// Members are destroyed in reverse order: the services go first, then InspIRCd, whose destructor
// stops it, and the certificate folder the server reads from goes last.
struct Network {
  QTemporaryDir certificates;
  InspircdServer irc;
  AthemeServices services;
  std::uint16_t tlsPort = 0;
  std::string setupError;
};
// Created by StartNetwork and deleted in TearDownTestSuite. It stays null when either program is
// missing, and SetUp treats that as a skip.
Network* network = nullptr;

// The network and the account, once for the suite ("" or why not).
std::string StartNetwork() {
  // The network is assigned before any step can fail, so even a failed start leaves an object
  // whose setupError SetUp reports and TearDownTestSuite deletes.
  network = new Network();
  Network& n = *network;
  const QString folder = n.certificates.path();
  // The script is written out and run with bash, with the folder passed as $1, so all four PEM
  // files land beside it.
  QFile script(n.certificates.filePath(QStringLiteral("make.sh")));
  if (!script.open(QIODevice::WriteOnly) || script.write(kMakeCertificates) <= 0)
    return "cannot write the certificate script";
  script.close();
  std::string output;
  if (nuvik::testing::RunCommand("bash " + script.fileName().toStdString() + " " +
                                     folder.toStdString() + " 2>&1",
                                 &output) != 0)
    return "openssl could not make the certificates: " + output;

  // One port for the services link and one for TLS clients, both chosen before InspIRCd starts,
  // because its extra configuration must name them.
  const std::uint16_t serversPort = FreeLoopbackPort();
  n.tlsPort = FreeLoopbackPort();
  std::string error;
  const std::string extra = n.services.InspircdConfig(
      serversPort, n.tlsPort, n.certificates.filePath("server.pem").toStdString(),
      n.certificates.filePath("server.key").toStdString());
  // InspIRCd must be up before the services start, since they are given its server port and client
  // port to connect to.
  if (!n.irc.Start(&error, extra)) return error;
  if (!n.services.Start(&error, serversPort, n.irc.Port())) return error;

  // The account, registered as a user would, and the client certificate's
  // fingerprint added to it.
  const QSslCertificate client(QByteArray::fromStdString(ReadAll(n.certificates.filePath("client.pem"))));
  // The SHA-256 digest of the client certificate in lowercase hex, the form sent to NickServ's
  // CERT ADD.
  const std::string fingerprint =
      client.digest(QCryptographicHash::Sha256).toHex().toStdString();
  // The owner connects under the account's own name, so REGISTER registers that nick with the
  // password below.
  RawIrcClient owner;
  if (!owner.Register(n.irc.Port(), kAccount)) return "the account's owner cannot connect";
  owner.Send(std::string("PRIVMSG NickServ :REGISTER ") + kPassword + " nuvik@example.org");
  if (owner.WaitForLine("is now registered").empty()) return "NickServ did not register the account";
  owner.Send("PRIVMSG NickServ :CERT ADD " + fingerprint);
  if (owner.WaitForLine("Added fingerprint").empty()) return "NickServ did not add the fingerprint";
  owner.Send("QUIT");
  return "";
}

class AccountServerTest : public LinkTest {
 protected:
  static void SetUpTestSuite() {
    if (InspircdServer::FindProgram().empty() || AthemeServices::FindProgram().empty()) return;
    const std::string error = StartNetwork();
    // The error is stored rather than asserted here, so each test then fails in SetUp with the
    // services log attached.
    network->setupError = error;
  }
  static void TearDownTestSuite() {
    delete network;
    network = nullptr;
  }

  void SetUp() override {
    if (network == nullptr)
      GTEST_SKIP() << "inspircd or atheme-services is not installed "
                      "(apt-get install inspircd atheme-services): test skipped";
    // An empty setupError means the network and the account are ready.
    ASSERT_EQ(network->setupError, "") << network->services.Log();
  }

  std::size_t Count(const std::string& text) const { return Occurrences(Log(), text); }
};

TEST_F(AccountServerTest, PlainWithTheRightPasswordLogsInAndTheHeadlessBridgeSaysSo) {
  // Writes the settings file directly, because the real program is started below and reads it. The
  // password reaches it only through a private file.
  for (const auto& [key, value] : std::map<std::string, std::string>{
           {"Remote host", "127.0.0.1:" + std::to_string(network->irc.Port())},
           {"SASL user", kAccount},
           {"SASL password file", PrivateFile("password", std::string(kPassword) + "\n")},
           {"Nick", "nuvikbridge"},
           {"Register lines", "CAP REQ :multi-prefix\nJOIN #nuvik"}})
    EXPECT_TRUE(Done(Set(settingsFile_, key, value)));
  RawIrcClient watcher;
  ASSERT_TRUE(watcher.Register(network->irc.Port(), "watcher"));
  watcher.Send("JOIN #nuvik");

  QProcess bridge;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // Without DISPLAY, and with --headless, the bridge runs with no window and reports on stderr.
  environment.remove(QStringLiteral("DISPLAY"));
  bridge.setProcessEnvironment(environment);
  bridge.start(QStringLiteral(NUVIK_IRC_PATH), {QStringLiteral("--headless")});
  ASSERT_TRUE(bridge.waitForStarted(5000));
  std::string stderrText;
  EXPECT_TRUE(WaitFor(
      [&] {
        // readAllStandardError returns only bytes not yet read, so they are gathered across polls
        // for up to 30 s.
        stderrText += bridge.readAllStandardError().toStdString();
        return stderrText.find("Logged in as") != std::string::npos;
      },
      30000));
  // The watcher sees the bridge's JOIN, which comes from the register lines and follows the
  // welcome.
  EXPECT_FALSE(watcher.WaitForLine("nuvikbridge!").empty()) << "the JOIN after the welcome";
  ::kill(static_cast<pid_t>(bridge.processId()), SIGTERM);
  EXPECT_TRUE(bridge.waitForFinished(10000));
  // Whatever the bridge wrote while ending is added after it has exited.
  stderrText += bridge.readAllStandardError().toStdString();

  // Both messages must appear together and in this order.
  EXPECT_NE(stderrText.find("Registered as [nuvikbridge]\nLogged in as [nuvikacct]\n"),
            std::string::npos)
      << stderrText;
  const std::string log = Log();
  EXPECT_NE(log.find("| Registered as [nuvikbridge]\r\n"), std::string::npos);
  EXPECT_NE(log.find("| Logged in as [nuvikacct]\r\n"), std::string::npos);
  EXPECT_EQ(log.find(kPassword), std::string::npos);
  // A logged send of the register lines' CAP REQ would end like this. Its absence shows that the
  // account's CAP LS took that line's place.
  EXPECT_EQ(log.find("multi-prefix\r\n]"), std::string::npos) << "CAP of the register lines sent";
}

TEST_F(AccountServerTest, AWrongPasswordIsRefusedAndTriedAgainWithTheBackOff) {
  Configure({{"SASL user", kAccount},
             {"SASL password file", PrivateFile("password", "not-the-password\n")},
             {"Nick", "nuvikrefused"},
             {"Send interval", "0"}},
            ServerAddress{"127.0.0.1", network->irc.Port(), false});
  // The Reconnector drives the back-off. The log should show the first retry after 1 s and the
  // second after 2 s.
  Reconnector reconnector(*link_);
  link_->ConnectRequest();
  const std::string failed = "| SASL login failed: SASL authentication failed\r\n";
  // Two failures prove that at least one reconnect attempt was made and refused again.
  ASSERT_TRUE(WaitFor([&] { return Count(failed) >= 2; }, 30000)) << Log();
  const std::string log = Log();
  EXPECT_NE(log.find("Reconnect attempt 1 in 1 s"), std::string::npos);
  EXPECT_NE(log.find("Reconnect attempt 2 in 2 s"), std::string::npos);
  EXPECT_EQ(log.find("Registered as"), std::string::npos);
  EXPECT_EQ(log.find("not-the-password"), std::string::npos);
}

TEST_F(AccountServerTest, ExternalWithTheAddedCertificateLogsInOverTls) {
  const QString folder = network->certificates.path();
  // Only the client certificate and the CA are set, with no SASL user or password, and the
  // connection goes to the TLS port.
  Configure({{"TLS client certificate",
              PrivateFile("client.pem", ReadAll(folder + QStringLiteral("/client-both.pem")))},
             {"Remote TLS CA", DriveText((folder + QStringLiteral("/server.pem")).toStdString())},
             {"Nick", "nuvikcert"},
             {"Send interval", "0"}},
            ServerAddress{"127.0.0.1", network->tlsPort, true});
  link_->ConnectRequest();
  // Exactly one login is expected, not one per reconnect.
  EXPECT_TRUE(WaitFor([&] { return Count("| Logged in as [nuvikacct]\r\n") == 1; }, 30000))
      << Log();
  EXPECT_EQ(Count("| Registered as [nuvikcert]\r\n"), 1u);
}

}  // namespace
}  // namespace nuvik::link::testing
