/*
 * Runs a local IRC server program as a child process that listens only on 127.0.0.1. Start looks
 * up the program, picks the port (a free one when 0 is passed) and writes a configuration into
 * `folder_`. It then launches the program in the foreground with its output discarded, and polls
 * the port until it accepts connections or the start timeout passes. SetPingTimeouts only takes
 * effect if called before Start, because the configuration is written there. Stop asks the process
 * to end and kills it if it does not; the destructor calls Stop.
 */
#include "link/loopback_irc_server.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

namespace nuvik::link {

namespace {

constexpr int kStartTimeoutMs = 10000;

QByteArray Configuration(std::uint16_t port, int pingSeconds, int pongSeconds) {
  // Without penalties the server reads a client's lines as fast as they
  // come, instead of about three a second: the link paces itself.
  QByteArray timeouts = "[Limits]\nMaxPenaltyTime = 0\n";
  // A zero or negative value writes no line, which leaves the server's own timeout in force.
  if (pingSeconds > 0) timeouts += "PingTimeout = " + QByteArray::number(pingSeconds) + "\n";
  if (pongSeconds > 0) timeouts += "PongTimeout = " + QByteArray::number(pongSeconds) + "\n";
  return QByteArrayLiteral(
             "[Global]\n"
             "Name = ") + LoopbackIrcServer::kServerName + QByteArrayLiteral("\n"
             "Info = NUVIK loopback IRC server\n"
             "AdminInfo1 = NUVIK loopback IRC server\n"
             "AdminInfo2 = this computer only\n"
             "AdminEMail = nobody@localhost\n"
             "Listen = 127.0.0.1\n"
             "Ports = ") + QByteArray::number(port) + QByteArrayLiteral("\n"
             "MotdPhrase = Welcome to the NUVIK loopback IRC server\n") + timeouts +
         QByteArrayLiteral(
             "[Options]\n"
             "PAM = no\n"
             "DNS = no\n"
             "Ident = no\n");
}

// A connection attempt that succeeds within 200 ms. The socket is aborted at once, so nothing is
// ever sent to the server.
bool Accepts(std::uint16_t port) {
  QTcpSocket probe;
  probe.connectToHost(QHostAddress::LocalHost, port);
  const bool accepted = probe.waitForConnected(200);
  probe.abort();
  return accepted;
}

}  // namespace

std::string FindServerProgram(const char* name) {
  const QString program = QString::fromLatin1(name);
  // The search path comes first; the sbin folders are only tried when nothing is found there.
  QString found = QStandardPaths::findExecutable(program);
  if (found.isEmpty())
    found = QStandardPaths::findExecutable(
        program, {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/local/sbin")});
  return found.toStdString();
}

std::uint16_t FreeLoopbackPort() {
  QTcpServer probe;
  // Returns 0 when listening fails. The port is given up when `probe` is destroyed, before the
  // server binds it.
  if (!probe.listen(QHostAddress::LocalHost, 0)) return 0;
  return probe.serverPort();
}

bool StartServerProcess(QProcess& process, std::uint16_t port, std::string* error) {
  const std::string name = QFileInfo(process.program()).fileName().toStdString();
  process.start();
  // After the process starts, the loop polls every 50 ms for up to 10 s. A process that exits or
  // never accepts is stopped, so on failure no child is left running.
  if (!process.waitForStarted(kStartTimeoutMs)) {
    *error = name + " did not start: " + process.errorString().toStdString();
    return false;
  }
  const QDeadlineTimer deadline(kStartTimeoutMs);
  while (!Accepts(port)) {
    if (process.state() != QProcess::Running || deadline.hasExpired()) {
      *error = name + " does not accept connections on 127.0.0.1:" + std::to_string(port);
      StopServerProcess(process);
      return false;
    }
    QThread::msleep(50);
  }
  return true;
}

void StopServerProcess(QProcess& process) {
  if (process.state() == QProcess::NotRunning) return;
  // Ask the process to end first, and kill it only after 3 s without exit.
  process.terminate();
  if (!process.waitForFinished(3000)) {
    process.kill();
    process.waitForFinished(3000);
  }
}

LoopbackIrcServer::~LoopbackIrcServer() { Stop(); }

bool WriteServerConfiguration(const QTemporaryDir& folder, const QString& fileName,
                              std::uint16_t port, const QByteArray& text, QString* path,
                              std::string* error) {
  if (!folder.isValid()) {
    *error = "no temporary folder for the server's configuration";
    return false;
  }
  *path = folder.filePath(fileName);
  QFile config(*path);
  // A port of 0, meaning no free port was found, fails here, before any file is written.
  if (port == 0 || !config.open(QIODevice::WriteOnly) || config.write(text) < 0 || !config.flush()) {
    *error = "cannot write the server's configuration in " + folder.path().toStdString();
    return false;
  }
  return true;
}

std::string LoopbackIrcServer::FindProgram() { return FindServerProgram("ngircd"); }

void LoopbackIrcServer::SetPingTimeouts(int pingSeconds, int pongSeconds) {
  pingSeconds_ = pingSeconds;
  pongSeconds_ = pongSeconds;
}

bool LoopbackIrcServer::Start(std::string* error, std::uint16_t port) {
  const std::string program = FindProgram();
  if (program.empty()) {
    *error = "ngircd is not installed (Debian: apt-get install ngircd)";
    return false;
  }
  // `port_` is kept so that the configuration and the polling use the same number.
  port_ = port != 0 ? port : FreeLoopbackPort();
  QString configPath;
  if (!WriteServerConfiguration(folder_, QStringLiteral("ngircd.conf"), port_,
                                Configuration(port_, pingSeconds_, pongSeconds_), &configPath,
                                error))
    return false;

  process_.setProgram(QString::fromStdString(program));
  process_.setArguments({QStringLiteral("--nodaemon"), QStringLiteral("--config"), configPath});
  process_.setStandardOutputFile(QProcess::nullDevice());
  process_.setStandardErrorFile(QProcess::nullDevice());
  return StartServerProcess(process_, port_, error);
}

void LoopbackIrcServer::Kill() {
  // Unlike Stop, there is no request to end first: the process is killed at once.
  if (process_.state() == QProcess::NotRunning) return;
  process_.kill();
  process_.waitForFinished(3000);
}

void LoopbackIrcServer::Stop() { StopServerProcess(process_); }

}  // namespace nuvik::link
