// Pacer: the one way out for every line the bridging link sends (register
// lines, queue batches and their confirming PINGs, typed text), paced by the
// classic flood rule that servers apply: a burst of lines at once, then one
// line per interval, the credit refilling while nothing is sent.
//
//   Send(texts, logged)  queues texts (each one or more IRC lines, ended by
//                        CR LF) behind what waits; what the pace allows now
//                        goes at once, the rest when its turn comes. A
//                        text's log form is handed to the writer with the
//                        write that carries its last line.
//   SendNow(text, logged) writes ahead of everything queued and is never
//                        held (PONG, the keep-alive PING, QUIT); it uses up
//                        credit like any line, as the server counts it.
//   Clear()              forgets what waits (the link went down; the queue
//                        bridge sends its batch again after the next welcome).
//
// Each write is the lines that may go at that moment, in one call of the
// writer, so with pacing off (interval 0) a batch is one write and one
// append to the log, as without a pacer.
#pragma once

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace nuvik::link {

class Pacer : public QObject {
  Q_OBJECT

 public:
  static constexpr int kDefaultBurst = 5;
  static constexpr int kDefaultIntervalMs = 2000;

  // Writes bytes to the link and logs the texts whose last line they end;
  // false when the link took nothing.
  using Write =
      std::function<bool(const std::string& bytes, const std::vector<std::string>& logged)>;
  // A monotonic clock in milliseconds (replaced in tests).
  using Clock = std::function<std::int64_t()>;

  explicit Pacer(Write write, QObject* parent = nullptr);

  // `burst` lines at once (at least 1), then one per `intervalMs`; an
  // interval of 0 sends everything at once.
  void SetPace(int burst, int intervalMs);
  void SetClock(Clock clock) { clock_ = std::move(clock); }

  // False when a write due now failed (the link is gone; then nothing
  // stays queued).
  bool Send(const std::vector<std::string>& texts, const std::vector<std::string>& logged);
  bool SendNow(const std::string& text, const std::string& logged);
  void Clear();

  // Lines waiting for their turn.
  std::size_t Waiting() const { return waiting_.size(); }
  // Sends what the pace allows by now (the timer calls it); false when the
  // write failed.
  bool Flush();

 private:
  struct Piece {
    std::string bytes;       // one IRC line
    std::string logged;      // the text's log form, on its last line
    bool endsText = false;
  };
  bool Paced() const { return intervalMs_ > 0; }
  // Whether one more line may go now; spends its credit when it may.
  bool TakeCredit(std::int64_t now);
  void ScheduleNext(std::int64_t now);

  Write write_;
  Clock clock_;
  QTimer timer_;
  int burst_ = kDefaultBurst;
  int intervalMs_ = kDefaultIntervalMs;
  // When the credit spent so far is paid back; never behind the clock.
  std::int64_t paidUntil_ = 0;
  std::deque<Piece> waiting_;
};

}  // namespace nuvik::link
