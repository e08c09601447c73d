// How the rows of `RecList` are drawn: each row is as wide as the list
// shows, and its text is cut to the characters that can fit there before
// the style lays it out and elides it, so a row of an arrival of megabytes
// costs what a short one does. The item itself keeps its whole text.
#pragma once

#include <QStyledItemDelegate>

class QAbstractItemView;

namespace nuvik::window {

class ReceivedRows : public QStyledItemDelegate {
 public:
  explicit ReceivedRows(QAbstractItemView* view);

  // A row asks for no width of its own: the rows fill the list's width and
  // it never scrolls sideways.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

 private:
  // More characters of the font than fit in the list's width: the width
  // over the font's narrowest printable ASCII character, and two more (for
  // kerning, which draws a few of them closer).
  qsizetype CharactersPastTheWidth(const QFont& font) const;

  QAbstractItemView* view_;
  mutable QString fontKey_;  // the font whose narrowest advance is kept
  mutable int narrowest_ = 0;
};

}  // namespace nuvik::window
