/*
 * Runs atheme-services as a child process, linked as a server to a local InspIRCd, so that tests
 * meet real NickServ accounts and SASL. Start writes a configuration into the object's temporary
 * folder, launches the program with its data, log and pid files in that folder, and then waits
 * through a raw IRC client until a WHOIS for NickServ is answered. InspircdConfig writes the
 * matching server side from the same server name and link password, so both must be given the same
 * servers port. Stop runs on a failed link and again from the destructor.
 */
#include "atheme_services.h"

#include <QFile>

#include "link/loopback_irc_server.h"
#include "raw_irc_client.h"

namespace nuvik::link::testing {

namespace {

// The limit for the program start, for the probe's registration and for the whole WHOIS polling
// loop (30000 / 500 = 60 tries of 500 ms).
constexpr int kStartTimeoutMs = 30000;

QByteArray Configuration(const std::string& uplinkPassword, std::uint16_t serversPort) {
  QByteArray config;
  for (const char* module :
       {"protocol/inspircd", "backend/opensex", "crypto/pbkdf2v2", "nickserv/main",
        "nickserv/register", "nickserv/identify", "nickserv/cert", "saslserv/main",
        "saslserv/plain", "saslserv/external"})
    config += "loadmodule \"modules/" + QByteArray(module) + "\";\n";
  const QByteArray name(AthemeServices::kServerName);
  const QByteArray password = QByteArray::fromStdString(uplinkPassword);
  // recontime 1: the services link again at once if the server was slow.
  config += "serverinfo {\n"
            "  name = \"" + name + "\"; desc = \"NUVIK test services\"; numeric = \"00A\";\n"
            "  recontime = 1; netname = \"NuvikTest\"; hidehostsuffix = \"users.nuvik.test\";\n"
            "  adminname = \"nuvik\"; adminemail = \"nobody@example.org\";\n"
            "  registeremail = \"nobody@example.org\"; mta = \"/bin/false\";\n"
            "  loglevel = { error; info; admin; network; }; maxlogins = 5; maxusers = 5;\n"
            "  mdlimit = 30; emaillimit = 10; emailtime = 300; auth = none;\n"
            "  casemapping = rfc1459;\n"
            "};\n"
            "uplink \"irc.nuvik.test\" {\n"
            "  host = \"127.0.0.1\"; password = \"" + password + "\"; port = " +
            QByteArray::number(serversPort) + ";\n"
            "};\n"
            "nickserv { nick = \"NickServ\"; user = \"NickServ\"; host = \"" + name + "\";\n"
            "  real = \"Nickname Services\"; maxnicks = 5; expire = 30; };\n"
            "saslserv { nick = \"SaslServ\"; user = \"SaslServ\"; host = \"" + name + "\";\n"
            "  real = \"SASL Authentication Agent\"; };\n"
            "general { helpchan = \"#help\"; uflags = { hidemail; }; flood_msgs = 100;\n"
            "  flood_time = 10; kline_time = 7; commit_interval = 5;\n"
            "  default_clone_allowed = 5; uplink_sendq_limit = 1048576; language = \"en\";\n"
            "  exempts { }; };\n";
  return config;
}

}  // namespace

AthemeServices::~AthemeServices() { Stop(); }

std::string AthemeServices::FindProgram() {
  return FindServerProgram("atheme-services");
}

// The link and sasl target must name kServerName, the name the services give in their own
// serverinfo. The TLS block is added only when a certificate file is given; requestclientcert lets
// InspIRCd pass client certificate fingerprints on for EXTERNAL logins.
std::string AthemeServices::InspircdConfig(std::uint16_t serversPort, std::uint16_t tlsPort,
                                           const std::string& certificateFile,
                                           const std::string& keyFile) const {
  const std::string port = std::to_string(serversPort);
  std::string config =
      "<module name=\"spanningtree\">\n<module name=\"services_account\">\n"
      "<module name=\"sasl\">\n<module name=\"cap\">\n"
      "<bind address=\"127.0.0.1\" port=\"" + port + "\" type=\"servers\">\n"
      "<link name=\"" + std::string(kServerName) + "\" ipaddr=\"127.0.0.1\" port=\"" + port +
      "\" allowmask=\"127.0.0.1\" sendpass=\"" + linkPassword_ + "\" recvpass=\"" +
      linkPassword_ + "\" timeout=\"30\">\n"
      "<uline server=\"" + std::string(kServerName) + "\" silent=\"yes\">\n"
      "<sasl target=\"" + std::string(kServerName) + "\">\n";
  if (!certificateFile.empty())
    config += "<module name=\"ssl_gnutls\">\n<module name=\"sslinfo\">\n"
              "<sslprofile name=\"tls\" provider=\"gnutls\" certfile=\"" + certificateFile +
              "\" keyfile=\"" + keyFile + "\" requestclientcert=\"yes\" hash=\"sha256\">\n"
              "<bind address=\"127.0.0.1\" port=\"" + std::to_string(tlsPort) +
              "\" type=\"clients\" sslprofile=\"tls\">\n";
  return config;
}

// Each step returns false with a reason in *error: finding the program, writing the configuration,
// starting the process, registering the probe and waiting for the link.
bool AthemeServices::Start(std::string* error, std::uint16_t serversPort, std::uint16_t clientPort) {
  const std::string program = FindProgram();
  if (program.empty()) {
    *error = "atheme-services is not installed (Debian: apt-get install atheme-services)";
    return false;
  }
  const QString configPath = folder_.filePath(QStringLiteral("atheme.conf"));
  QFile config(configPath);
  // The folder is checked because a temporary directory can fail to be created; the write and the
  // flush are each checked, so a short or failed write stops the start.
  if (!folder_.isValid() || !config.open(QIODevice::WriteOnly) ||
      config.write(Configuration(linkPassword_, serversPort)) < 0 || !config.flush()) {
    *error = "cannot write the services' configuration";
    return false;
  }
  config.close();
  process_.setProgram(QString::fromStdString(program));
  // The data directory, log and pid file all lie in the temporary folder, so the run leaves
  // nothing behind outside it.
  process_.setArguments({QStringLiteral("-n"), QStringLiteral("-c"), configPath,
                         QStringLiteral("-D"), folder_.path(), QStringLiteral("-l"),
                         folder_.filePath(QStringLiteral("atheme.log")), QStringLiteral("-p"),
                         folder_.filePath(QStringLiteral("atheme.pid"))});
  // Output and error are merged, so readAll on a failed link returns both.
  process_.setProcessChannelMode(QProcess::MergedChannels);
  process_.start();
  if (!process_.waitForStarted(kStartTimeoutMs)) {
    *error = "atheme-services did not start: " + process_.errorString().toStdString();
    return false;
  }
  // Linked once the network knows NickServ.
  RawIrcClient probe;
  if (!probe.Register(clientPort, "nuvikprobe", kStartTimeoutMs)) {
    *error = "no client gets in on port " + std::to_string(clientPort);
    return false;
  }
  // Stops early once the process has exited. 311 is the IRC WHOIS user reply, which arrives only
  // once NickServ exists on the network.
  for (int tries = 0; tries < kStartTimeoutMs / 500; ++tries) {
    if (process_.state() != QProcess::Running) break;
    probe.Send("WHOIS NickServ");
    if (!probe.WaitForLine(" 311 ", 500).empty()) return true;
  }
  *error = "the services did not link: " + process_.readAll().trimmed().toStdString() + " " + Log();
  Stop();
  return false;
}

void AthemeServices::Stop() { StopServerProcess(process_); }

// Returns an empty string when the log file cannot be opened, for example before the services have
// written it.
std::string AthemeServices::Log() const {
  QFile log(folder_.filePath(QStringLiteral("atheme.log")));
  if (!log.open(QIODevice::ReadOnly)) return {};
  return log.readAll().toStdString();
}

}  // namespace nuvik::link::testing
