/*
 * Holds the helpers and the LinkTest fixture that build a link inside a temporary world with a
 * fixed clock and Qt event pumping, and a loopback QTcpServer the test owns. The constructor takes
 * the settings file from StartBridge, listens on a system-chosen port and points the link there;
 * Configure writes settings and then reads them back into the link, so it must run before any
 * connect helper. The connect and receive helpers spin the event loop through WaitFor until a log
 * line or peer bytes appear, and Log and File read files of the run directory.
 */
#include "link_fixture.h"

#include <QTest>

#include <sys/stat.h>

#include "data/data.h"
#include "host/text.h"
#include "support/done.h"
#include "support/log_lines.h"
#include "link/bridge.h"
#include "link/event_pump.h"
#include "link/link_settings.h"
#include "link/winsock.h"

namespace nuvik::link::testing {

using nuvik::testing::Done;

// The stamp is the constant kStamp, so these lines match only while the world's clock stays fixed
// as the constructor sets it.
std::string LogLine(const std::string& message) { return nuvik::testing::LogLine(kStamp, message); }

std::string StateLine(int state) {
  return LogLine("Info: Socket State = [" + NumberText(state) + "]");
}

std::size_t Occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  // Searching again from at + 1 counts overlapping matches: "aaa" holds "aa" twice.
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}

bool WaitFor(const std::function<bool()>& done, int timeoutMs) {
  return QTest::qWaitFor(done, timeoutMs);
}

LinkTest::LinkTest() {
  // The last field is seconds since midnight, 14 * 3600 + 7 * 60 + 9 = 50829, the same moment as
  // kStamp.
  world_.host.fixedTime = LocalTime{2024, 3, 5, 14, 7, 9, 14 * 3600 + 7 * 60 + 9};
  world_.host.pump = PumpQtEvents;
  settingsFile_ = StartBridge();
  link_ = std::make_unique<Link>();
  // Port 0 lets the system pick a free port; SetServer then uses whatever serverPort reports.
  EXPECT_TRUE(server_.listen(QHostAddress::LocalHost, 0));
  link_->SetServer({"127.0.0.1", server_.serverPort()});
}

// Resetting first ends the link while server_ and world_ still exist; by declaration order alone
// server_ would be destroyed before link_.
LinkTest::~LinkTest() { link_.reset(); }

void LinkTest::Configure(const std::map<std::string, std::string>& settings,
                         std::optional<ServerAddress> server) {
  for (const auto& [key, value] : settings) EXPECT_TRUE(Done(Set(settingsFile_, key, value)));
  if (!server) server = ServerAddress{"127.0.0.1", server_.serverPort()};
  link_->Configure(ReadLinkSettings(settingsFile_, server));
}

bool LinkTest::ConnectAndWait() {
  // Only log text written after this point counts, so a "Connected" from an earlier connection
  // cannot satisfy the wait.
  const std::size_t start = Log().size();
  link_->ConnectRequest();
  // The result of the wait is ignored; the socket state decides, so a timeout returns true only if
  // the link did connect.
  WaitFor([&] {
    const std::string log = Log().substr(start);
    return log.find("| Connected\r\n") != std::string::npos ||
           log.find("| Error: [") != std::string::npos;
  });
  return link_->Socket().State() == Winsock::kConnected;
}

void LinkTest::ConnectToServer() {
  link_->ConnectRequest();
  ASSERT_TRUE(WaitFor([&] { return server_.hasPendingConnections(); }));
  // The QTcpServer parents the accepted socket, so peer_ is not deleted here.
  peer_ = server_.nextPendingConnection();
  ASSERT_TRUE(WaitFor([&] { return Log().find("| Connected\r\n") != std::string::npos; }));
}

void LinkTest::Welcome(const std::string& nick) {
  peer_->write((":irc.test 001 " + nick + " :Welcome\r\n").c_str());
  peer_->flush();
}

std::string LinkTest::ServerReceived() {
  // readAll drains the socket, so the bytes are kept in received_ for later calls; with no peer
  // yet, this returns what was already collected.
  if (peer_ != nullptr) received_ += peer_->readAll().toStdString();
  return received_;
}

std::string LinkTest::ServerReceivesUntil(const std::string& text, int timeoutMs) {
  // This returns after a timeout too, so callers must check that the text is there.
  WaitFor([&] { return ServerReceived().find(text) != std::string::npos; }, timeoutMs);
  return received_;
}

std::string LinkTest::Log(const std::string& name) const { return world_.Read(world_.InRun(name)); }

// Backslash path text as the link names files, unlike the native path InRun gives.
std::string LinkTest::InRunText(const std::string& name) const {
  return world_.RunText() + "\\" + name;
}

std::string LinkTest::File(const std::string& name) const {
  return world_.Read(world_.InRun(name));
}

}  // namespace nuvik::link::testing

namespace nuvik::link::testing {

std::string LinkTest::PrivateFile(const std::string& name, const std::string& bytes) {
  const std::string native = world_.InTemp(name);
  world_.Write(native, bytes);
  // Mode 0600 leaves read and write to the owner alone.
  EXPECT_EQ(::chmod(native.c_str(), 0600), 0) << native;
  return world_.TempText() + "\\" + name;
}

}  // namespace nuvik::link::testing
