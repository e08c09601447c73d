#include "link/session.h"

#include <QEventLoop>

#include "host/host.h"
#include "host/log.h"
#include "link/bridge.h"
#include "link/link.h"
#include "link/link_settings.h"
#include "link/loopback_irc_server.h"
#include "link/reconnect.h"
#include "link/winsock.h"

namespace nuvik::link {

Session::Session(Face face, QObject* parent) : QObject(parent), face_(face), link_(new Link(this)) {
  connect(&logCheck_, &QTimer::timeout, this, &Session::RotateLogWhenLarge);
}

Session::~Session() = default;

std::optional<ServerAddress> Session::StartDemoServer(std::string* failure) {
  demoServer_ = std::make_unique<LoopbackIrcServer>();
  if (!demoServer_->Start(failure)) return std::nullopt;
  return ServerAddress{"127.0.0.1", demoServer_->Port()};
}

bool Session::HoldQueue() { return bridgeLock_.Take(); }

std::string Session::Start() {
  logPath_ = CurrentHost().RunDirectory() + "\\" + kApplicationName + ".log";
  return StartBridge();
}

void Session::Configure(const std::string& settingsFile,
                        const std::optional<ServerAddress>& server) {
  LinkSettings settings = ReadLinkSettings(settingsFile, server);
  if (face_ == Face::kWindow && Bridging(settings) && !HoldQueue()) {
    IgnoreBestEffort(WriteLog(kApplicationName, RefusalLine()), "the link's own log");
    settings.bridgeQueues = false;
    settings.deliverTo.clear();
  }
  link_->Configure(settings);
  if (reconnector_ == nullptr && (face_ == Face::kHeadless || Bridging(settings)))
    reconnector_ = new Reconnector(*link_, this);
  if (face_ == Face::kHeadless) logCheck_.start(kLogCheckMs);
}

// At start-up the log is rotated whatever its size; a headless bridge may
// run for months, so it is rotated again when it grows large.
void Session::RotateLogWhenLarge() {
  const std::optional<std::int64_t> size = CurrentHost().Length(logPath_);
  if (size && *size > kLogRotateBytes) RotateLog(logPath_);
}

void Session::Stop() {
  logCheck_.stop();
  delete reconnector_;  // the end is no drop to recover from
  reconnector_ = nullptr;
  if (face_ == Face::kHeadless && link_->Connected()) {
    // The server answers QUIT by closing; its close event ends the wait.
    QEventLoop closing;
    QTimer::singleShot(kQuitWaitMs, &closing, &QEventLoop::quit);
    connect(link_, &Link::LinkDown, &closing, &QEventLoop::quit);
    link_->SendQuit();
    if (link_->Connected()) closing.exec();
  }
  StopBridge();
  link_->LogState();
  // The program ends now: an open connection ends with it, unlogged.
  link_->Socket().blockSignals(true);
}

}  // namespace nuvik::link
