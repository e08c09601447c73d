// The form `Window`: the bridge's one window. It holds the link `Winsock`,
// the buttons Connect, Disconnect and "Record all info", the status text
// `Label`, the list `RecList` of everything received and the text box
// `Outbox` whose whole text is sent at every change. Every event of the link
// is written to "IRC.log" in the run directory.
//
// Lifecycle: construct, Load() (start-up: logs, modules, registration,
// settings, window state, show), then the event loop runs the handlers;
// closing the window unloads it (unregisters "IRC", writes the last line).
//
// The controls carry their names as object names ("Connect", "RecList"...),
// so tests and tools find them with findChild.
#pragma once

#include <QWidget>

#include <optional>
#include <string>

#include "link/log_mask.h"
#include "link/server_address.h"

class QLabel;
class QListView;
class QPushButton;

namespace nuvik::link {
class Winsock;
}

namespace nuvik::window {

// The window is built on the link core: its names are the window's too.
using namespace nuvik::link;

class OutboxLine;
class ReceivedList;

inline constexpr const char* kApplicationName = "IRC";
inline constexpr const char* kTitle = "NUVIK to IRC bridge v100";
inline constexpr const char* kDefinedCaption = "NUVIK Project";
inline constexpr const char* kAuthorCredit = "The NUVIK Project developers";

class Window : public QWidget {
  Q_OBJECT

 public:
  explicit Window(QWidget* parent = nullptr);

  // Start-up. `server` (from --server) overrides the settings' remote host
  // for this run.
  void Load(const std::optional<ServerAddress>& server = std::nullopt);
  // Points the link at a server (what Load does from the settings).
  void SetServer(const ServerAddress& server);

  Winsock& Socket() { return *winsock_; }
  ReceivedList& Received() { return *received_; }
  const std::string& SettingsFile() const { return settingsFile_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildControls();
  void ConnectSignals();

  // The link's handlers.
  void OnConnectClick();
  void OnDisconnectClick();
  void OnAllInfoClick();
  void OnOutboxChange();
  void OnWinsockConnect();
  void OnWinsockClose();
  void OnWinsockDataArrival();
  void OnWinsockError(int number, const QString& description, int scode, const QString& source);
  void RecordAllInfo();
  void LogState();

  // Start-up and shut-down.
  void OnResize();
  void OnUnload();
  void ApplyStoredWindowState(std::int64_t state);
  void ChooseServer(const std::optional<ServerAddress>& server);
  int WindowStateNumber() const;

  Winsock* winsock_;
  ReceivedList* received_;
  QPushButton* connect_ = nullptr;
  QPushButton* disconnect_ = nullptr;
  QPushButton* allInfo_ = nullptr;
  QLabel* label_ = nullptr;
  QListView* recList_ = nullptr;
  OutboxLine* outbox_ = nullptr;

  std::string settingsFile_;
  StreamMask arrivalMask_;  // the log's view of this connection's arrivals
  bool unloaded_ = false;
  bool followEnd_ = true;
};

// Twips (1440 an inch) to pixels at a logical resolution in dots per inch.
int TwipsToPixels(int twips, int dotsPerInch);

}  // namespace nuvik::window
