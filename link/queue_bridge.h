// QueueBridge: the family's queue to IRC (the way back, "Deliver to", is
// delivery.h).
//
// Out: while the link is registered with the server, the entries of the
// bridge's own interface file (FileLoc key "IRC interface", by default
// IRC.interface.POF in the run directory) go to the server, oldest first,
// and leave the file only once the server has them. They go in batches of
// whole entries, at most kMaxBatchBytes of IRC lines (an entry larger than
// that goes alone), each followed by "PING :nuvik-<n>". A server handles a
// client's lines in order, so its PONG with that token confirms every line
// before it: then, and only then, the batch's entries are removed (those
// still at the top that are the ones sent). One batch is unconfirmed at a
// time. A batch whose PONG never comes (the link dropped, the bridge was
// killed) stays on top and goes again after the next welcome: its lines are
// the only ones the server can get twice.
//
// A numeric error (400 to 599) that answers a line of the batch before its
// PONG (found by the target or command it names) is logged as "Refused by
// the server: [line] [reply]", and that entry is not sent again. A batch
// that loses its link kDropsToSplit times in a row goes again one entry per
// batch; an entry whose own batch loses its link that often is moved into
// "<queue>.aside" (an interface file of entries), logged "Set aside after 3
// dropped links: [entry]", so one entry cannot stop the queue. These lines
// go to "IRC.log" beside the link's own.
//
// A removal that fails is tried again alone, never by sending the batch
// again, after a back-off (kFirstRetryMs doubling to kLastRetryMs), and
// logged once for each kind of failure.
//
// A file watcher reacts to a new entry at once; a slow timer stands in for
// a change the watcher missed. Idle, nothing runs but that timer.
//
// No password reaches a log through the queues: the File module's calls run
// with its log switch off, and the bridge writes the lines the module would
// have written to "CFP_use.log" itself, with the texts masked as in
// "IRC.log".
#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>

#include "host/result.h"

#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace nuvik::link {

class QueueBridge : public QObject {
  Q_OBJECT

 public:
  // How long the fallback timer waits between looks at the file.
  static constexpr int kFallbackIntervalMs = 2000;
  // A batch's IRC lines, below the 8 KiB receive queue of common servers.
  static constexpr std::size_t kMaxBatchBytes = 4096;
  // Lost links in a row before a batch is split, and before an entry sent
  // on its own is set aside.
  static constexpr int kDropsToSplit = 3;
  // The back-off of a removal that failed.
  static constexpr int kFirstRetryMs = 1000;
  static constexpr int kLastRetryMs = 60000;
  // The confirming PING's token: this text and the batch's number.
  static constexpr const char* kTokenPrefix = "nuvik-";
  // Entries read from the top to make up a batch.
  static constexpr std::size_t kEntriesPerRead = 128;

  // `send` sends raw texts, in order, and logs them (in the masked forms
  // given beside them); false when they could not go out (then none went).
  using Send = std::function<bool(const std::vector<std::string>& texts,
                                  const std::vector<std::string>& logged)>;
  explicit QueueBridge(Send send, QObject* parent = nullptr);

  // Where the entries come from (found through FileLoc, registered when
  // missing), watched from now on; fails when it cannot be registered.
  Result Start();
  // Sending runs only while connected: from the server's welcome until the
  // link goes down.
  void SetConnected(bool connected);
  // Every complete line from the server, in order. True for the PONG that
  // confirms a batch: the bridge's own, not for the family.
  bool OnServerLine(std::string_view line);

  std::string AsidePath() const { return path_ + ".aside"; }

 private:
  struct Entry {
    std::string text;  // as read, line ends included
    bool refused = false;
  };

  void ScheduleDrain();
  // The fallback timer's look: a drain only when entries wait.
  void LookForMissedEntries();
  void Drain();
  // Sends the next batch with its PING; false when nothing more can go now.
  bool SendBatch();
  // Reads the top entries and makes the held ones agree with them: the
  // held ones when they are still on top, else a new batch.
  bool HoldTopEntries();
  void LinkLost();
  void Confirm();
  // Removes the first `count` held entries from the top of the file (those
  // still the ones held) and forgets them; fails when the removal failed.
  Result RemoveHeld(std::size_t count, bool quiet);
  // Keeps `count` held entries due for removal and tries again later.
  void RemovalFailed(std::size_t count, const Result& failure);
  void RetryRemoval();
  void SetAsideFirst();
  // Marks the entry a numeric error (naming `subject`) answers as refused.
  void Refuse(std::string_view reply, const std::string& subject);
  void Watch();

  Send send_;
  std::string path_;  // completed
  QFileSystemWatcher watcher_;
  QTimer fallback_;
  bool connected_ = false;
  bool drainScheduled_ = false;

  // The entries taken from the top for the batch being delivered, in order.
  std::vector<Entry> held_;
  // How many of them went in the batch in flight, and its token ("" when
  // none is in flight).
  std::size_t inFlight_ = 0;
  std::string token_;
  unsigned long long batches_ = 0;
  int drops_ = 0;          // lost links of the batch in flight, in a row
  bool oneByOne_ = false;  // the held entries go one per batch

  // A confirmed removal that failed: how many held entries it covers.
  std::size_t removalDue_ = 0;
  int retryMs_ = kFirstRetryMs;
  int retries_ = 0;
  std::set<std::string> removalFailures_;  // the kinds logged already
  QTimer removalRetry_;
};

// The interface file (completed path text) of an application, as the
// console link finds it: FileLoc's "<application> interface", registered
// with the default name when missing (a registration that fails is a
// failure). Read with the databank log off.
Result InterfaceFileOf(const std::string& application, std::string* path);

}  // namespace nuvik::link
