// The form `Window`: the bridge's one window. It holds the link `Winsock`,
// the buttons Connect, Disconnect and "Record all info", the status text
// `Label`, the list `RecList` of everything received and the text box
// `Outbox` whose whole text is sent at every change (or, in the Send on
// Enter mode, when Enter is pressed). Every event of the link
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

#include "link/bridge.h"
#include "link/server_address.h"

class QLabel;
class QListView;
class QPushButton;

namespace nuvik::link {
class Link;
class Session;
class Winsock;
}

namespace nuvik::window {

// The window is built on the link core: its names are the window's too.
using namespace nuvik::link;

class OutboxLine;
class ReceivedList;

inline constexpr const char* kDefinedCaption = "NUVIK Project";

class Window : public QWidget {
  Q_OBJECT

 public:
  explicit Window(QWidget* parent = nullptr);

  // Start-up. `server` (from --server) overrides the settings' remote host
  // for this run.
  void Load(const std::optional<ServerAddress>& server = std::nullopt);
  // Points the link at a server (what Load does from the settings).
  void SetServer(const ServerAddress& server);
  // Opens the link as the Connect button does (--connect). `firstLines`,
  // when not empty, are sent like typed text once the connection stands
  // (the --demo registration).
  void ConnectNow(const std::string& firstLines = "");

  // The text box's send mode. Off (the settings' "Send on Enter" missing or
  // "No"): every change sends the box's whole text. On ("Yes", or
  // --send-on-enter, or while the link bridges the queues, so that a
  // half-typed line never goes out among queued lines): changes send
  // nothing; Enter sends the text with CR LF and clears the box (a text
  // that could not be sent stays). Load reads the settings; this sets it
  // for the run.
  void SetSendOnEnter(bool on) { sendOnEnter_ = on; }
  bool SendsOnEnter() const { return sendOnEnter_; }

  Session& BridgeSession() { return *session_; }
  Winsock& Socket();
  ReceivedList& Received() { return *received_; }
  const std::string& SettingsFile() const { return settingsFile_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildControls();
  void ConnectSignals();

  void OnOutboxChange();
  void OnOutboxEnter();
  void OnLinkConnected();

  // Start-up and shut-down.
  void OnResize();
  void OnUnload();
  void ApplyStoredWindowState(std::int64_t state);
  void ChooseServer(const std::optional<ServerAddress>& server);
  int WindowStateNumber() const;

  Session* session_;
  Link* link_;
  ReceivedList* received_;
  QPushButton* connect_ = nullptr;
  QPushButton* disconnect_ = nullptr;
  QPushButton* allInfo_ = nullptr;
  QLabel* label_ = nullptr;
  QListView* recList_ = nullptr;
  OutboxLine* outbox_ = nullptr;

  std::string settingsFile_;
  bool unloaded_ = false;
  bool sendOnEnter_ = false;
  std::string firstLines_;  // sent at the next connect, then forgotten
  bool followEnd_ = true;
};

// Twips (1440 an inch) to pixels at a logical resolution in dots per inch.
int TwipsToPixels(int twips, int dotsPerInch);

}  // namespace nuvik::window
