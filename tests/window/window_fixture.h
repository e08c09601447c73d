// A bridge window in a temporary world (run directory, drives, temp folder,
// fixed clock) and a loopback server owned by the test, with helpers to wait
// for events and to read "IRC.log" line by line.
#pragma once

#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/temp_world.h"
#include "window/window.h"

namespace nuvik::window::testing {

// The fixed clock of every window test: 03-05-2024 14:07:09 on the second.
inline constexpr const char* kStamp = "03-05-2024 14:07:09";

// One log line as WriteLog writes it at the fixed clock.
std::string LogLine(const std::string& message);
// Lines for several messages, in order.
std::string LogLines(const std::vector<std::string>& messages);
// The state line for a state number.
std::string StateLine(int state);

// Runs the event loop until `done` holds or `timeoutMs` passes.
bool WaitFor(const std::function<bool()>& done, int timeoutMs = 5000);

class WindowTest : public ::testing::Test {
 protected:
  WindowTest();
  ~WindowTest() override;

  // The text of "IRC.log" ("" when missing).
  std::string Log() const;
  // What "IRC.log" gained since the last call of Mark().
  std::string LogSinceMark() const;
  void Mark() { mark_ = Log().size(); }

  QWidget* Control(const char* name) const;
  void Click(const char* button);
  void Paste(const QString& text);

  nuvik::testing::TempWorld world_;
  std::unique_ptr<Window> window_;

 private:
  std::size_t mark_ = 0;
};

// A WindowTest with a loopback server the window is pointed at.
class LinkTest : public WindowTest {
 protected:
  LinkTest();

  // Clicks Connect and waits until the server holds the connection and the
  // window has handled its connect event.
  void ConnectToServer();
  // Reads from the server side until `count` bytes came (or time is up).
  QByteArray ServerReceives(qsizetype count);

  QTcpServer server_;
  QTcpSocket* peer_ = nullptr;
};

}  // namespace nuvik::window::testing
