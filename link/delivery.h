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
// "IRC.log"); the target's path is looked up once. An arrival's lines, the
// held entries and the log lines are built in buffers kept from arrival to
// arrival, never in a string of their own per line.
#pragma once

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nuvik {
struct EntriesAppended;
}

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

  // One arrival's complete lines go in one by one with Add, each from the
  // server `source` (`cut`: the link cut it at its longest); then Deliver
  // takes them all.
  void Add(std::string_view line, bool cut, std::string_view source);
  void Deliver();

  std::size_t HeldBytes() const { return heldBytes_; }

 signals:
  // Reading from the server should stop (true) or go on (false).
  void ReadingPaused(bool paused);

 private:
  void WriteHeld();
  // The "Wrote down (" lines of the entries just written.
  void LogWritten(const EntriesAppended& appended);
  void Pause(const std::string& reason);
  void WarnWhenUnread(std::int64_t length);

  std::string application_;
  std::string path_;  // the target's completed path, once found
  // The log lines the arrival being added makes, written once it is
  // delivered.
  std::vector<std::string> arrivalLog_;
  // The entries not yet written, oldest first, each followed by a line end
  // (so that the lines of one never run into the next); where each ends.
  std::string held_;
  std::vector<std::size_t> heldEnds_;
  std::size_t heldBytes_ = 0;                // the entries' own bytes
  std::vector<std::string_view> written_;    // the entries of one write
  std::vector<std::string_view> maskParts_;  // held_ as the log shows it
  std::string logLines_;                     // the "Wrote down (" lines of one write
  QTimer retry_;
  bool paused_ = false;         // "paused" logged, "resumed" not yet
  bool readingPaused_ = false;  // ReadingPaused(true) sent last
  std::int64_t nextWarning_ = kUnreadWarningBytes;
};

}  // namespace nuvik::link
