/*
 * Turns the link's signals into a reconnect schedule: each drop plans one timed Attempt with a
 * doubling pause, a ready link resets the pause, and a requested disconnect blocks planning until
 * the next connect request.
 */
#include "link/reconnect.h"

#include <algorithm>

#include "host/log.h"
#include "host/text.h"
#include "link/bridge.h"
#include "link/link.h"
#include "link/winsock.h"

namespace nuvik::link {

Reconnector::Reconnector(Link& link, QObject* parent) : QObject(parent), link_(link) {
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, &Reconnector::Attempt);
  connect(&link_, &Link::LinkUp, this, &Reconnector::OnLinkUp);
  connect(&link_, &Link::LinkReady, this, &Reconnector::OnLinkReady);
  connect(&link_, &Link::LinkDown, this, &Reconnector::OnLinkDown);
  connect(&link_, &Link::ConnectRequested, this, [this] { stopped_ = false; });
  connect(&link_, &Link::DisconnectRequested, this, &Reconnector::OnDisconnectRequested);
}

void Reconnector::OnLinkUp() { timer_.stop(); }

void Reconnector::OnLinkReady() {
  // Only a ready link resets the back-off, so a connection that drops before its welcome keeps
  // doubling.
  delayMs_ = firstDelayMs_;
  attempt_ = 0;
}

void Reconnector::OnDisconnectRequested() {
  timer_.stop();
  stopped_ = true;
}

void Reconnector::OnLinkDown() {
  // One drop can end in two events; a link closed by the user stays so.
  if (timer_.isActive() || stopped_) return;
  ++attempt_;
  IgnoreBestEffort(WriteLog(kApplicationName, "Reconnect attempt " + TrimmedNumberText(attempt_) +
                                                  " in " + TrimmedNumberText(delayMs_ / 1000.0) + " s"),
                   "the link's own log");
  timer_.start(delayMs_);
  // With the 1000 ms default the pauses run 1, 2, 4 and so on up to 256 s, then stay at 300 s; the
  // log shows the pause in use before it doubles.
  delayMs_ = std::min(delayMs_ * 2, kLongestDelayMs);
}

void Reconnector::Attempt() {
  link_.Socket().Close();  // a dropped or refused socket stays so until closed
  link_.ConnectRequest();
}

}  // namespace nuvik::link
