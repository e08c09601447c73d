// Reconnector: keeps a link up without anyone at the controls. After a drop
// or a failed attempt it connects again, on a new connection, after a pause
// that starts at 1 s and doubles up to 5 min; once the link is ready (the
// server's welcome, or the connection itself when there is nothing to
// register), the next drop starts again at 1 s. Each attempt is announced
// in the log ("Reconnect attempt N in S s") when it is planned; its own
// lines follow when it runs. The Disconnect button stops it until the
// next connect.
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
  void OnLinkReady();
  void OnLinkDown();
  void OnDisconnectRequested();
  void Attempt();

  Link& link_;
  QTimer timer_;
  int firstDelayMs_ = kFirstDelayMs;
  int delayMs_ = kFirstDelayMs;
  int attempt_ = 0;
  bool stopped_ = false;  // Disconnect was clicked; no attempt until Connect
};

}  // namespace nuvik::link
