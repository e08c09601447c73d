// The one-line text box `Outbox`. Unlike a plain line edit it lets a user
// write complete IRC lines: CR and LF characters that are pasted or dropped
// into it stay in its text, and Ctrl+Enter inserts a CR LF pair at the
// cursor. Each of these is one change of the text, like a typed character.
#pragma once

#include <QLineEdit>

namespace nuvik::window {

class OutboxLine : public QLineEdit {
  Q_OBJECT

 public:
  explicit OutboxLine(QWidget* parent = nullptr);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace nuvik::window
