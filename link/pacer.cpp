/*
 * Paces outgoing lines with one timestamp as a token bucket: Send splits texts into one-line
 * pieces on a queue, Flush writes as many as the credit allows in one writer call, and the
 * single-shot timer calls Flush again when the next line is due.
 */
#include "link/pacer.h"

#include <QDeadlineTimer>

#include <algorithm>

namespace nuvik::link {

namespace {

// Milliseconds from Qt's monotonic clock, so a change of wall-clock time does not upset the pace.
std::int64_t MonotonicMs() { return QDeadlineTimer::current().deadline(); }

}  // namespace

Pacer::Pacer(Write write, QObject* parent)
    : QObject(parent), write_(std::move(write)), clock_(MonotonicMs) {
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, [this] { (void)Flush(); });  // a failure cleared the queue
  connect(&timer_, &QTimer::timeout, this, &Pacer::Flush);
}

void Pacer::SetPace(int burst, int intervalMs) {
  burst_ = std::max(burst, 1);
  intervalMs_ = std::max(intervalMs, 0);
}

// For example, with burst 5 and interval 2000 from idle at now 0, five lines pass and leave
// paidUntil_ at 10000; the sixth sees 10000 - 0 > 8000 and is held.
bool Pacer::TakeCredit(std::int64_t now) {
  if (!Paced()) return true;
  paidUntil_ = std::max(paidUntil_, now);
  // The burst is the credit: a line may go while fewer than `burst` lines
  // are still unpaid.
  if (paidUntil_ - now > static_cast<std::int64_t>(burst_ - 1) * intervalMs_) return false;
  paidUntil_ += intervalMs_;
  return true;
}

void Pacer::ScheduleNext(std::int64_t now) {
  if (waiting_.empty() || !Paced()) {
    timer_.stop();
    return;
  }
  // This is the moment paidUntil_ - now falls to (burst - 1) * interval and TakeCredit lets one
  // more line go; in the example it is 2000 ms.
  const std::int64_t due = paidUntil_ - static_cast<std::int64_t>(burst_ - 1) * intervalMs_;
  timer_.start(static_cast<int>(std::max<std::int64_t>(due - now, 0)));
}

bool Pacer::Send(const std::vector<std::string>& texts, const std::vector<std::string>& logged) {
  const bool behind = !waiting_.empty();  // then the timer sends these in turn
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const std::string& text = texts[i];
    std::size_t start = 0;
    while (start < text.size()) {
      const std::size_t end = text.find('\n', start);
      const std::size_t next = end == std::string::npos ? text.size() : end + 1;
      waiting_.push_back({text.substr(start, next - start), "", false});
      start = next;
    }
    // An empty text still gets a piece, so its log form reaches the writer.
    if (text.empty()) waiting_.push_back({"", "", false});
    waiting_.back().endsText = true;
    waiting_.back().logged = i < logged.size() ? logged[i] : text;
  }
  // When pieces already waited, the timer keeps the pace and nothing is flushed early.
  return behind || Flush();
}

bool Pacer::SendNow(const std::string& text, const std::string& logged) {
  const std::int64_t now = clock_();
  if (Paced()) paidUntil_ = std::max(paidUntil_, now) + intervalMs_;
  return write_(text, {logged});
}

bool Pacer::Flush() {
  const std::int64_t now = clock_();
  std::string bytes;
  std::vector<std::string> logged;
  while (!waiting_.empty() && TakeCredit(now)) {
    Piece& piece = waiting_.front();
    bytes += piece.bytes;
    if (piece.endsText) logged.push_back(std::move(piece.logged));
    waiting_.pop_front();
  }
  if (!bytes.empty() || !logged.empty()) {
    if (!write_(bytes, logged)) {
      Clear();  // the link is gone: what waits goes again after the next welcome
      return false;
    }
  }
  ScheduleNext(now);
  return true;
}

void Pacer::Clear() {
  timer_.stop();
  waiting_.clear();
}

}  // namespace nuvik::link
