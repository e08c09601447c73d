// Delivery ("Deliver to"): every line from the server becomes one entry, the
// bridge's source header (the server host) plus exactly that one line, in
// the interface file of the application the setting names (found through
// FileLoc, registered with the console link's default name when missing),
// where ReadInput finds it.
//
// Nothing is dropped. A write that fails (a full disk, a missing folder)
// keeps the entries in memory, in order, logs "Deliver to [APP] paused:
// <reason>" once, and tries again every kRetryMs; the first write that
// takes logs "Deliver to [APP] resumed". Up to kMaxHeldBytes the link goes
// on reading (and answering PINGs); past that, ReadingPaused(true) asks it to
// stop reading from the server until what is held is written.
//
// Lines that are no IRC line are not delivered: one whose first three
// characters are "---" (a reader would take it for a separator) is logged
// "Not delivered, not an IRC line: [line]"; a line the link cut at its
// longest is delivered cut and logged "Line cut at 8703 bytes for delivery".
// When the target file grows past kUnreadWarningBytes (no one reads it),
// "Deliver to [APP]: [n] bytes wait unread" is logged once per doubling.
//
// Each arrival costs one locked append to the target (all its entries) and
// one append to "CFP_use.log" (its "Wrote down (" lines, masked as in
// "IRC.log"); the target's path is looked up once.
#pragma once

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <string>
#include <vector>

namespace nuvik::link {

class Delivery : public QObject {
  Q_OBJECT

 public:
  // What may wait in memory before the link stops reading: a minute of a
  // busy server's lines, and bounded.
  static constexpr std::size_t kMaxHeldBytes = 16 * 1024 * 1024;
  // A target file this large has no reader keeping up with it.
  static constexpr std::int64_t kUnreadWarningBytes = 64 * 1024 * 1024;
  // How long a write that failed waits before it is tried again.
  static constexpr int kRetryMs = 3000;

  // `application`: the setting's value, trimmed. `retryMs` is for tests.
  explicit Delivery(std::string application, QObject* parent = nullptr, int retryMs = kRetryMs);

  // One arrival's complete lines, from the server `source`; `cut` holds the
  // indexes of the lines the link cut at its longest line.
  void Deliver(const std::vector<std::string>& lines, const std::vector<std::size_t>& cut,
               const std::string& source);

  std::size_t HeldBytes() const { return heldBytes_; }

 signals:
  // Reading from the server should stop (true) or go on (false).
  void ReadingPaused(bool paused);

 private:
  void WriteHeld();
  void Pause(const std::string& reason);
  void WarnWhenUnread(std::int64_t length);

  std::string application_;
  std::string path_;  // the target's completed path, once found
  std::vector<std::string> held_;  // entries not yet written, oldest first
  std::size_t heldBytes_ = 0;
  QTimer retry_;
  bool paused_ = false;         // "paused" logged, "resumed" not yet
  bool readingPaused_ = false;  // ReadingPaused(true) sent last
  std::int64_t nextWarning_ = kUnreadWarningBytes;
};

}  // namespace nuvik::link
