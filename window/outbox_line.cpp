#include "window/outbox_line.h"

#include <QKeyEvent>

namespace nuvik::window {

OutboxLine::OutboxLine(QWidget* parent) : QLineEdit(parent) {
  // Pasted IRC sessions can be long; the default cap (32767) would cut them.
  setMaxLength(1 << 20);
}

void OutboxLine::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  if (enter && event->modifiers().testFlag(Qt::ControlModifier)) {
    insert(QStringLiteral("\r\n"));
    event->accept();
    return;
  }
  QLineEdit::keyPressEvent(event);
}

}  // namespace nuvik::window
