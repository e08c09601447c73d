// Session: the bridge's start and end, one for both faces (the window and
// --headless), so that they start, bridge, reconnect and end alike.
//
//   StartDemoServer()  --demo: a private loopback server (ngircd) that
//                lives as long as the session; its address to connect to.
//   Start()      StartBridge() (logs, modules, registration of "IRC", the
//                settings databank); returns the settings databank. The
//                caller then writes the first line of "IRC.log" (the state
//                line) when its own start-up says so.
//   Configure()  the settings put to work on the link; a reconnector keeps
//                the link up when the face is headless or the link bridges
//                (a bridging window reconnects until Disconnect is clicked).
//                Headless, "IRC.log" is rotated to "IRC.log.x" whenever it
//                has passed 64 MiB.
//   Stop()       headless: QUIT (the server frees the nick at once), waiting
//                a little for the server to close; then StopBridge() and the
//                last state line. The connection ends with the program.
#pragma once

#include <QObject>
#include <QTimer>

#include <memory>
#include <optional>
#include <string>

#include "link/bridge_lock.h"
#include "link/server_address.h"

namespace nuvik::link {

class Link;
class LoopbackIrcServer;
class Reconnector;

class Session : public QObject {
  Q_OBJECT

 public:
  enum class Face { kWindow, kHeadless };
  // "IRC.log" is rotated past this size while headless runs.
  static constexpr std::int64_t kLogRotateBytes = 64 * 1024 * 1024;
  // How often the headless session looks at the size of "IRC.log".
  static constexpr int kLogCheckMs = 10 * 1000;
  // How long Stop() waits for the server to close after QUIT.
  static constexpr int kQuitWaitMs = 3000;

  explicit Session(Face face, QObject* parent = nullptr);
  ~Session() override;

  Link& BridgeLink() { return *link_; }

  // nullopt, with a one-line reason in `failure`, when it cannot start.
  std::optional<ServerAddress> StartDemoServer(std::string* failure);
  // One bridge per queue (bridge_lock.h): true when this session holds its
  // queue. --headless asks before anything else and ends when refused; a
  // window that would bridge asks in Configure() and, refused, logs
  // "Another bridge is running on [queue]" and leaves the queues alone.
  bool HoldQueue();
  std::string RefusalLine() const { return bridgeLock_.RefusalLine(); }

  std::string Start();
  void Configure(const std::string& settingsFile, const std::optional<ServerAddress>& server);
  void Stop();

 private:
  void RotateLogWhenLarge();

  Face face_;
  BridgeLock bridgeLock_;
  Link* link_;
  Reconnector* reconnector_ = nullptr;
  QTimer logCheck_;
  std::string logPath_;
  std::unique_ptr<LoopbackIrcServer> demoServer_;
};

}  // namespace nuvik::link
