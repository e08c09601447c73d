// The window's side of the link: the text box's change handler. The link's
// own handlers and their log lines are the link core's (link/link.h).
#include "link/link.h"
#include "window/outbox_line.h"
#include "window/window.h"

namespace nuvik::window {

Winsock& Window::Socket() { return link_->Socket(); }

void Window::OnOutboxChange() {
  const QByteArray utf8 = outbox_->text().toUtf8();
  link_->SendTyped(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

}  // namespace nuvik::window
