// A link in a temporary world (run directory, drives, temp folder, fixed
// clock), started up as the bridge starts, and a loopback server owned by
// the test, with helpers to set the link's settings, wait for events and
// read the logs.
#pragma once

#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "link/link.h"
#include "support/temp_world.h"

namespace nuvik::link::testing {

// The fixed clock of these tests: 03-05-2024 14:07:09 on the second.
inline constexpr const char* kStamp = "03-05-2024 14:07:09";

// One log line as WriteLog writes it at the fixed clock.
std::string LogLine(const std::string& message);
std::string StateLine(int state);

// How many times `part` occurs in `text`.
std::size_t Occurrences(const std::string& text, const std::string& part);

// Runs the event loop until `done` holds or `timeoutMs` passes.
bool WaitFor(const std::function<bool()>& done, int timeoutMs = 5000);

class LinkTest : public ::testing::Test {
 protected:
  LinkTest();
  ~LinkTest() override;

  // Stores the settings, then configures the link from them, pointed at
  // `server` (by default the test's own server).
  void Configure(const std::map<std::string, std::string>& settings,
                 std::optional<ServerAddress> server = std::nullopt);
  // Connects and waits until the server holds the connection and the link
  // has handled its connect event.
  void ConnectToServer();
  // Connects and waits for the connect event or an error event; true when
  // connected.
  bool ConnectAndWait();
  // The server side welcomes the bridge (001), as a server does once the
  // NICK and USER lines have come.
  void Welcome(const std::string& nick = "bot");
  // Reads from the server side until what came holds `text` (or time is up).
  std::string ServerReceivesUntil(const std::string& text, int timeoutMs = 5000);
  // Everything the server side has received so far.
  std::string ServerReceived();

  // A log of the run directory ("" when missing).
  std::string Log(const std::string& name = "IRC.log") const;
  // An interface file's path text in the run directory, and its content.
  std::string InRunText(const std::string& name) const;
  std::string File(const std::string& name) const;
  // A file only the user may read (a password, a key) in the temp folder,
  // with these bytes; its path text.
  std::string PrivateFile(const std::string& name, const std::string& bytes);

  nuvik::testing::TempWorld world_;
  std::string settingsFile_;
  std::unique_ptr<Link> link_;
  QTcpServer server_;
  QTcpSocket* peer_ = nullptr;
  std::string received_;
};

}  // namespace nuvik::link::testing
