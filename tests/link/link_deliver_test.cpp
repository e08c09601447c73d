// "Deliver to": the server's lines as the family reads them (one entry per
// line, whatever a hostile server sends), and what a target that cannot be
// written does to delivery (held, retried, never dropped).
#include <QSignalSpy>
#include <QTest>

#include <cerrno>
#include <filesystem>

#include "data/data.h"
#include "file/file.h"
#include "io/io.h"
#include "link/delivery.h"
#include "link/irc_lines.h"
#include "link_fixture.h"
#include "support/done.h"

namespace nuvik::link::testing {
namespace {

using nuvik::testing::Done;
using nuvik::testing::HostCall;

constexpr const char* kTarget = "Reader.interface.POF";

// Every entry the reader takes, in order, with the source each came from.
std::vector<std::pair<std::string, std::string>> TakeAll(const std::string& application) {
  std::vector<std::pair<std::string, std::string>> taken;
  for (std::string text; !(text = ReadInput(application, 0)).empty();)
    taken.emplace_back(text, SourceComputer());
  return taken;
}

// One arrival of `lines`, none of them cut, from the server "srv".
void Arrive(Delivery& delivery, const std::vector<std::string>& lines) {
  for (const std::string& line : lines) delivery.Add(line, false, "srv");
  delivery.Deliver();
}

// A server that ends lines with lone CRs, hides NULs in them, sends a line
// that readers would take for a separator and a line longer than any IRC
// line: every line becomes one entry under the bridge's own header, so no
// line can forge an entry, a header or a separator.
TEST_F(LinkTest, AHostileServerCannotForgeEntries) {
  Configure({{"Deliver to", "Reader"}});
  ConnectToServer();
  const std::string longLine = ":c NOTICE * :" + std::string(9000, 'x');
  const std::string first = ":a PRIVMSG #t :one\rSET SOURCE = 10.6.6.6\r\n:b PRIVMSG #t :t";
  const std::string second = std::string("w\0o\r", 4);
  peer_->write(first.data(), static_cast<qint64>(first.size()));
  peer_->flush();
  QTest::qWait(50);
  peer_->write(second.data(), static_cast<qint64>(second.size()));
  peer_->flush();
  QTest::qWait(50);
  const std::string rest = "\n--- Entry by CFP Default on 01-01-2024 00:00:00\r\n" + longLine +
                           "\r\n:d PRIVMSG #t :last\n";
  peer_->write(rest.data(), static_cast<qint64>(rest.size()));
  ASSERT_TRUE(WaitFor([&] { return File(kTarget).find(":last") != std::string::npos; }))
      << File(kTarget);

  std::size_t count = 0;
  ASSERT_TRUE(CountWaitingEntries(InRunText(kTarget), &count));
  EXPECT_EQ(count, 5u);
  using Taken = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(TakeAll("Reader"), (Taken{{":a PRIVMSG #t :one", "127.0.0.1"},
                                      {"SET SOURCE = 10.6.6.6", "127.0.0.1"},
                                      {":b PRIVMSG #t :two", "127.0.0.1"},
                                      {longLine.substr(0, 8703), "127.0.0.1"},
                                      {":d PRIVMSG #t :last", "127.0.0.1"}}));

  const std::string log = Log();
  EXPECT_NE(log.find(LogLine("Recieved: [" + first + "]")), std::string::npos)
      << "the log keeps each arrival as it came";
  EXPECT_NE(log.find(LogLine("Recieved: [" + second + "]")), std::string::npos);
  EXPECT_NE(log.find(LogLine("Not delivered, not an IRC line: [--- Entry by CFP Default on "
                             "01-01-2024 00:00:00]")),
            std::string::npos)
      << log;
  EXPECT_NE(log.find(LogLine("Line cut at 8703 bytes for delivery")), std::string::npos);
}

// A line is held, never dropped, while its target cannot be written or
// found; it goes, in order, once the fault is gone, and the log says
// "paused" once and "resumed" once.
TEST_F(LinkTest, WhatCannotBeDeliveredIsHeldAndDeliveredLater) {
  struct Row {
    const char* name;
    std::function<int(HostCall, const std::string&, const std::string&)> fault;
    std::string reason;
  };
  const std::string target = InRunText(kTarget);
  const Row rows[] = {
      {"disk full",
       [target](HostCall call, const std::string& path, const std::string&) {
         return call == HostCall::Write && path == target ? ENOSPC : 0;
       },
       "no space left on device"},
      {"target not registered",
       [](HostCall call, const std::string& path, const std::string&) {
         const bool write = call == HostCall::CreateNew || call == HostCall::Rename ||
                            call == HostCall::Replace || call == HostCall::Link;
         return write && path.find("FileLoc") != std::string::npos ? EACCES : 0;
       },
       "registering Reader interface in C:\\FileLoc: "},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::filesystem::remove(world_.InRun(kTarget));
    std::filesystem::remove(world_.InRun("IRC.log"));
    EXPECT_TRUE(Done(RemoveEntry(kFileLoc, "Reader interface")));
    world_.host.fail = row.fault;
    Delivery delivery("Reader", nullptr, 50);
    Arrive(delivery, {":a PRIVMSG #t :1", ":a PRIVMSG #t :2"});
    Arrive(delivery, {":a PRIVMSG #t :3"});
    QTest::qWait(200);  // retries that fail again
    EXPECT_EQ(File(kTarget), "");
    EXPECT_EQ(delivery.HeldBytes(), 3 * (std::string("SET SOURCE = srv\r\n:a PRIVMSG #t :1").size()));

    world_.host.fail = nullptr;
    ASSERT_TRUE(WaitFor([&] { return delivery.HeldBytes() == 0; }));
    using Taken = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(TakeAll("Reader"), (Taken{{":a PRIVMSG #t :1", "srv"},
                                        {":a PRIVMSG #t :2", "srv"},
                                        {":a PRIVMSG #t :3", "srv"}}));
    const std::string log = Log();
    const std::string paused = "| Deliver to [Reader] paused: " + row.reason;
    EXPECT_NE(log.find(paused), std::string::npos) << log;
    EXPECT_EQ(log.find(paused, log.find(paused) + 1), std::string::npos) << "logged once";
    EXPECT_NE(log.find(LogLine("Deliver to [Reader] resumed")), std::string::npos) << log;
  }
}

// Each entry written is logged with its "Wrote down (" line, masked as in
// "IRC.log" (the others as they are).
TEST_F(LinkTest, EntriesAreLoggedMaskedAsInTheLinksLog) {
  Delivery delivery("Reader", nullptr, 50);
  const std::string before = Log("CFP_use.log");
  Arrive(delivery, {":a PRIVMSG #t :plain", ":b PRIVMSG NickServ :IDENTIFY hunter2"});
  Arrive(delivery, {":c PRIVMSG #t :only plain"});

  const auto wrote = [&](const std::string& line) {
    return LogLine("Wrote down (" + InRunText(kTarget) + ", 1):\r\n --- Entry by CFP Default on " +
                   kStamp + "| SET SOURCE = srv\r\n" + line);
  };
  EXPECT_EQ(Log("CFP_use.log").substr(before.size()),
            wrote(":a PRIVMSG #t :plain") + wrote(":b PRIVMSG NickServ :IDENTIFY ****") +
                wrote(":c PRIVMSG #t :only plain"));
  using Taken = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(TakeAll("Reader"), (Taken{{":a PRIVMSG #t :plain", "srv"},
                                      {":b PRIVMSG NickServ :IDENTIFY hunter2", "srv"},
                                      {":c PRIVMSG #t :only plain", "srv"}}));
  EXPECT_EQ(Log(), "");
}

// Held past 16 MiB, the link is asked to stop reading from the server, and to
// go on once all of it is written.
TEST_F(LinkTest, MoreThan16MiBHeldStopsTheReading) {
  const std::string target = InRunText(kTarget);
  world_.host.fail = [target](HostCall call, const std::string& path, const std::string&) {
    return call == HostCall::Write && path == target ? ENOSPC : 0;
  };
  Delivery delivery("Reader", nullptr, 50);
  QSignalSpy reading(&delivery, &Delivery::ReadingPaused);
  const std::vector<std::string> arrival(100, std::string(LineAssembler::kMaxLine, 'x'));
  std::size_t lines = 0;
  while (delivery.HeldBytes() <= Delivery::kMaxHeldBytes) {
    EXPECT_EQ(reading.count(), 0);
    Arrive(delivery, arrival);
    lines += arrival.size();
  }
  ASSERT_EQ(reading.count(), 1);
  EXPECT_EQ(reading.at(0).at(0).toBool(), true);

  world_.host.fail = nullptr;
  ASSERT_TRUE(WaitFor([&] { return reading.count() == 2; }));
  EXPECT_EQ(reading.at(1).at(0).toBool(), false);
  std::size_t count = 0;
  ASSERT_TRUE(CountWaitingEntries(target, &count));
  EXPECT_EQ(count, lines);
}

// No reader: past 64 MiB the log says how much waits, once per doubling.
TEST_F(LinkTest, AnUnreadTargetIsReportedOncePerDoubling) {
  Delivery delivery("Reader", nullptr, 50);
  Arrive(delivery, {"first"});
  const std::string native = world_.InRun(kTarget);
  const auto growTo = [&](std::uintmax_t size) { std::filesystem::resize_file(native, size); };
  const std::string entry = "--- Entry by CFP Default on " + std::string(kStamp) +
                            "\r\nSET SOURCE = srv\r\nnext\r\n";
  const std::int64_t kMiB = 1024 * 1024;
  growTo(64 * kMiB - 2);  // ends "\0\0": a line end goes first
  Arrive(delivery, {"next"});
  Arrive(delivery, {"next"});
  growTo(128 * kMiB - 2);
  Arrive(delivery, {"next"});
  const std::string log = Log();
  const auto warning = [](std::int64_t bytes) {
    return LogLine("Deliver to [Reader]: [" + std::to_string(bytes) + "] bytes wait unread");
  };
  const std::int64_t firstWarning = 64 * kMiB + static_cast<std::int64_t>(entry.size());
  EXPECT_EQ(log, warning(firstWarning) + warning(128 * kMiB + static_cast<std::int64_t>(entry.size())));
}

}  // namespace
}  // namespace nuvik::link::testing
