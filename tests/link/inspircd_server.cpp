#include "inspircd_server.h"

#include <QFile>

#include <unistd.h>

#include "link/loopback_irc_server.h"

namespace nuvik::link::testing {

namespace {

QByteArray Configuration(const QString& folder, std::uint16_t port) {
  const QByteArray dir = folder.toUtf8();
  const QByteArray number = QByteArray::number(port);
  // recvq 8 KiB as on common networks; commandrate 1000 is one line a
  // second, and a client more than `threshold` lines ahead is dropped.
  return "<server name=\"" + QByteArray(InspircdServer::kServerName) +
         "\" description=\"NUVIK test server\" network=\"NuvikTest\">\n"
         "<admin name=\"NUVIK tests\" nick=\"nuvik\" email=\"nobody@localhost\">\n"
         "<bind address=\"127.0.0.1\" port=\"" + number + "\" type=\"clients\">\n"
         "<connect name=\"main\" allow=\"*\" timeout=\"20\" pingfreq=\"120\"\n"
         "         hardsendq=\"1M\" softsendq=\"10240\" recvq=\"8192\"\n"
         "         threshold=\"" + QByteArray::number(InspircdServer::kFloodThreshold) +
         "\" commandrate=\"1000\" fakelag=\"no\"\n"
         "         localmax=\"" + QByteArray::number(InspircdServer::kLocalMax) +
         "\" globalmax=\"" + QByteArray::number(InspircdServer::kLocalMax) + "\"\n"
         "         resolvehostnames=\"no\" useident=\"no\" limit=\"5000\">\n"
         "<path configdir=\"" + dir + "\" datadir=\"" + dir + "\" logdir=\"" + dir + "\">\n"
         "<pid file=\"" + dir + "/inspircd.pid\">\n"
         "<dns server=\"127.0.0.1\" timeout=\"1\">\n"
         "<log method=\"file\" type=\"* -USERINPUT -USEROUTPUT\" level=\"default\" target=\"" +
         dir + "/ircd.log\">\n";
}

}  // namespace

InspircdServer::~InspircdServer() { Stop(); }

std::string InspircdServer::FindProgram() { return FindServerProgram("inspircd"); }

bool InspircdServer::Start(std::string* error, const std::string& extraConfig, std::uint16_t port) {
  const std::string program = FindProgram();
  if (program.empty()) {
    *error = "inspircd is not installed (Debian: apt-get install inspircd)";
    return false;
  }
  port_ = port != 0 ? port : FreeLoopbackPort();
  QString configPath;
  if (!WriteServerConfiguration(
          folder_, QStringLiteral("inspircd.conf"), port_,
          Configuration(folder_.path(), port_) + QByteArray::fromStdString(extraConfig) + "\n",
          &configPath, error))
    return false;

  QStringList arguments{QStringLiteral("--nofork"), QStringLiteral("--config"), configPath};
  if (geteuid() == 0) arguments << QStringLiteral("--runasroot");
  process_.setProgram(QString::fromStdString(program));
  process_.setArguments(arguments);
  process_.setProcessChannelMode(QProcess::MergedChannels);
  // InspIRCd 3 may crash on its way out once modules such as the services
  // link or TLS were loaded (and raises its own core limit): a core file it
  // leaves goes with its folder, not into the tests' working folder.
  process_.setWorkingDirectory(folder_.path());
  if (StartServerProcess(process_, port_, error)) return true;
  *error += ": " + process_.readAll().trimmed().toStdString();
  return false;
}

void InspircdServer::Stop() { StopServerProcess(process_); }

void InspircdServer::Kill() {
  if (process_.state() == QProcess::NotRunning) return;
  process_.kill();
  process_.waitForFinished(5000);
}

std::string InspircdServer::ServerLog() const {
  QFile log(folder_.filePath(QStringLiteral("ircd.log")));
  if (!log.open(QIODevice::ReadOnly)) return {};
  return log.readAll().toStdString();
}

}  // namespace nuvik::link::testing
