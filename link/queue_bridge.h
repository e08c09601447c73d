// QueueBridge: the family's queues to IRC and back.
//
// Out: while the link is connected, the entries of the bridge's own
// interface file (FileLoc key "IRC interface", by default
// IRC.interface.POF in the run directory) are sent to the server, oldest
// first. Each entry is read, sent, and only then removed, so an entry is
// never taken and then dropped; an entry with no text is removed unsent.
// While the link is down the entries wait in the file, in their order. A
// file watcher reacts to a new entry at once; a slow timer stands in for a
// change the watcher missed. Idle, nothing runs but that timer.
//
// In: with an application to deliver to, every complete line from the
// server becomes one entry, under a source header naming the server host,
// in that application's interface file (through FileLoc, registered with
// the console link's default name when missing), where ReadInput finds it.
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
#include <string>
#include <vector>

namespace nuvik::link {

class QueueBridge : public QObject {
  Q_OBJECT

 public:
  // How long the fallback timer waits between looks at the file.
  static constexpr int kFallbackIntervalMs = 2000;
  // Entries read, sent and removed (in one rewrite of the file) in one turn
  // of the event loop, before other events run. A backlog costs a rewrite
  // of what stays behind it per turn, so turns are large; 1,024 entries of
  // one IRC line (512 bytes) each are half a megabyte.
  static constexpr std::size_t kEntriesPerTurn = 1024;

  // `send` sends raw texts, in order, and logs them (in the masked forms
  // given beside them); false when they could not go out (then none went).
  using Send = std::function<bool(const std::vector<std::string>& texts,
                                  const std::vector<std::string>& logged)>;
  explicit QueueBridge(Send send, QObject* parent = nullptr);

  // Where the entries come from (found through FileLoc, registered when
  // missing), watched from now on; fails when it cannot be registered.
  Result Start();
  void SetDeliverTo(const std::string& application) { deliverTo_ = application; }
  // Sending runs only while connected.
  void SetConnected(bool connected);
  // Writes the lines as entries for the application to deliver to.
  void Deliver(const std::vector<std::string>& lines, const std::string& source);

  const std::string& InterfacePath() const { return path_; }

 private:
  void ScheduleDrain();
  void Drain();
  // Sends and removes up to kEntriesPerTurn entries from the top, all in
  // one send, one append to each log and one removal; false when they could
  // not be read, sent or removed.
  bool SendTopEntries();
  void Watch();

  Send send_;
  std::string deliverTo_;
  std::string path_;  // completed
  QFileSystemWatcher watcher_;
  QTimer fallback_;
  bool connected_ = false;
  bool drainScheduled_ = false;
};

// The interface file (completed path text) of an application, as the
// console link finds it: FileLoc's "<application> interface", registered
// with the default name when missing (a registration that fails is a
// failure). Read with the databank log off.
Result InterfaceFileOf(const std::string& application, std::string* path);

}  // namespace nuvik::link
