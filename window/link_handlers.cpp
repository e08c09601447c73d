// The window's side of the link: the text box's handlers in both send modes
// and the connect at start. The link's own handlers and their log lines are
// the link core's (link/link.h).
#include <QPushButton>

#include "link/link.h"
#include "link/winsock.h"
#include "window/outbox_line.h"
#include "window/window.h"

namespace nuvik::window {

Winsock& Window::Socket() { return link_->Socket(); }

void Window::OnOutboxChange() {
  if (sendOnEnter_) return;  // the text goes out at Enter
  const QByteArray utf8 = outbox_->text().toUtf8();
  link_->SendTyped(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

void Window::OnOutboxEnter() {
  if (!sendOnEnter_ || outbox_->text().isEmpty()) return;
  const QByteArray utf8 = (outbox_->text() + QStringLiteral("\r\n")).toUtf8();
  // Without a connection nothing goes out ("Not sent: [" in the log), and
  // the text stays in the box to be sent later.
  if (link_->SendTyped(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size()))))
    outbox_->clear();
}

void Window::ConnectNow(const std::string& firstLines) {
  firstLines_ = firstLines;
  connect_->click();
}

// Runs after the link has handled the connect event (and logged it).
void Window::OnLinkConnected() {
  if (firstLines_.empty()) return;
  const std::string lines = std::move(firstLines_);
  firstLines_.clear();
  link_->SendTyped(lines);
}

}  // namespace nuvik::window
