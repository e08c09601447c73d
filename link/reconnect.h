// Reconnector: keeps a link up without anyone at the controls. After a drop
// or a failed attempt it connects again after a pause that starts at 1 s
// and doubles up to 5 min; once a connection stands, the next drop starts
// again at 1 s. Each attempt is announced in the log ("Reconnect attempt
// N in S s") when it is planned; its own lines follow when it runs.
#pragma once

#include <QObject>
#include <QTimer>

namespace nuvik::link {

class Link;

class Reconnector : public QObject {
  Q_OBJECT

 public:
  static constexpr int kFirstDelayMs = 1000;
  static constexpr int kLongestDelayMs = 5 * 60 * 1000;

  explicit Reconnector(Link& link, QObject* parent = nullptr);

  // The pause before the next attempt.
  int DelayMs() const { return delayMs_; }
  void SetFirstDelayMs(int ms) { firstDelayMs_ = delayMs_ = ms; }

 private:
  void OnLinkUp();
  void OnLinkDown();
  void Attempt();

  Link& link_;
  QTimer timer_;
  int firstDelayMs_ = kFirstDelayMs;
  int delayMs_ = kFirstDelayMs;
  int attempt_ = 0;
};

}  // namespace nuvik::link
