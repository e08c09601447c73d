// Start-up (the window's load), the resize handler that keeps the window
// state in the settings databank, and shut-down (unload).
#include <QCloseEvent>
#include <QEvent>
#include <QShowEvent>

#include "data/data.h"
#include "host/host.h"
#include "host/text.h"
#include "window/window.h"
#include "link/link.h"
#include "link/link_settings.h"
#include "link/session.h"

namespace nuvik::window {

namespace {

// Window states as the settings databank stores them.
constexpr std::int64_t kNormal = 0;
constexpr std::int64_t kMinimised = 1;
constexpr std::int64_t kMaximised = 2;

constexpr const char* kWindowStateKey = "Window state";
constexpr const char* kSendOnEnterKey = "Send on Enter";

// The show-window style a starting program passes (see Host::StartProgram):
// 2 and 6 ask for a minimised start.
bool StartMinimisedRequested() {
  const std::string style = Trim(CurrentHost().Environment("NUVIK_WINDOW_STYLE"));
  return style == "2" || style == "6";
}

}  // namespace

void Window::Load(const std::optional<ServerAddress>& server) {
  settingsFile_ = session_->Start();
  std::int64_t state = Round(ValueOfText(Query(settingsFile_, kWindowStateKey)));
  if (StartMinimisedRequested()) state = kMinimised;
  ApplyStoredWindowState(state);
  setWindowTitle(kTitle);
  if (state != kMinimised) {
    show();
    CurrentHost().PumpEvents(0);
  }
  link_->LogState();

  ChooseServer(server);
  sendOnEnter_ = IsYes(QuietQuery(settingsFile_, kSendOnEnterKey)) || link_->Bridging();
  if (!isVisible()) showMinimized();
}

void Window::ApplyStoredWindowState(std::int64_t state) {
  // Any other number is not a window state: the window stays normal.
  if (state == kMinimised) setWindowState(Qt::WindowMinimized);
  if (state == kMaximised) setWindowState(Qt::WindowMaximized);
}

// The server, and whatever else the settings turn on (TLS, keep-alive, the
// queues): with none of them set, the plain link.
void Window::ChooseServer(const std::optional<ServerAddress>& server) {
  session_->Configure(settingsFile_, server);
}

int Window::WindowStateNumber() const {
  if (isMinimized()) return static_cast<int>(kMinimised);
  if (isMaximized()) return static_cast<int>(kMaximised);
  return static_cast<int>(kNormal);
}

void Window::OnResize() {
  // Before start-up has found the settings, there is nowhere to write.
  if (settingsFile_.empty() || unloaded_) return;
  IgnoreBestEffort(Set(settingsFile_, kWindowStateKey, TrimmedNumberText(WindowStateNumber())),
                   "a remembered window state; the next change writes it again");
}

// The window's resize: when it is first shown, and at every change of its
// state (minimised, restored). Its size itself is fixed.
void Window::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!event->spontaneous()) OnResize();
}

void Window::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange && isVisible()) OnResize();
}

void Window::closeEvent(QCloseEvent* event) {
  OnUnload();
  event->accept();
}

void Window::OnUnload() {
  if (unloaded_) return;
  session_->Stop();
  unloaded_ = true;
}

}  // namespace nuvik::window
