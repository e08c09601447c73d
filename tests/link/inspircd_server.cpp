#include "inspircd_server.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QHostAddress>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <unistd.h>

namespace nuvik::link::testing {

namespace {

constexpr int kStartTimeoutMs = 20000;

std::uint16_t FreeLoopbackPort() {
  QTcpServer probe;
  if (!probe.listen(QHostAddress::LocalHost, 0)) return 0;
  return probe.serverPort();
}

bool Accepts(std::uint16_t port) {
  QTcpSocket probe;
  probe.connectToHost(QHostAddress::LocalHost, port);
  const bool accepted = probe.waitForConnected(200);
  probe.abort();
  return accepted;
}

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

std::string InspircdServer::FindProgram() {
  QString found = QStandardPaths::findExecutable(QStringLiteral("inspircd"));
  if (found.isEmpty())
    found = QStandardPaths::findExecutable(
        QStringLiteral("inspircd"), {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/local/sbin")});
  return found.toStdString();
}

bool InspircdServer::Start(std::string* error, const std::string& extraConfig, std::uint16_t port) {
  const std::string program = FindProgram();
  if (program.empty()) {
    *error = "inspircd is not installed (Debian: apt-get install inspircd)";
    return false;
  }
  if (!folder_.isValid()) {
    *error = "no temporary folder for the server's configuration";
    return false;
  }
  port_ = port != 0 ? port : FreeLoopbackPort();
  const QString configPath = folder_.filePath(QStringLiteral("inspircd.conf"));
  QFile config(configPath);
  if (port_ == 0 || !config.open(QIODevice::WriteOnly) ||
      config.write(Configuration(folder_.path(), port_) + QByteArray::fromStdString(extraConfig) +
                   "\n") < 0 ||
      !config.flush()) {
    *error = "cannot write the server's configuration in " + Folder();
    return false;
  }
  config.close();

  QStringList arguments{QStringLiteral("--nofork"), QStringLiteral("--config"), configPath};
  if (geteuid() == 0) arguments << QStringLiteral("--runasroot");
  process_.setProgram(QString::fromStdString(program));
  process_.setArguments(arguments);
  process_.setProcessChannelMode(QProcess::MergedChannels);
  process_.start();
  if (!process_.waitForStarted(kStartTimeoutMs)) {
    *error = "inspircd did not start: " + process_.errorString().toStdString();
    return false;
  }
  const QDeadlineTimer deadline(kStartTimeoutMs);
  while (!Accepts(port_)) {
    if (process_.state() != QProcess::Running || deadline.hasExpired()) {
      Stop();
      *error = "inspircd does not accept connections on 127.0.0.1:" + std::to_string(port_) +
               ": " + process_.readAll().trimmed().toStdString();
      return false;
    }
    QThread::msleep(50);
  }
  return true;
}

void InspircdServer::Stop() {
  if (process_.state() == QProcess::NotRunning) return;
  process_.terminate();
  if (!process_.waitForFinished(5000)) Kill();
}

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
