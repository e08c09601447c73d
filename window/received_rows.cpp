#include "window/received_rows.h"

#include <QAbstractItemView>
#include <QFontMetrics>

#include <algorithm>
#include <limits>

namespace nuvik::window {

ReceivedRows::ReceivedRows(QAbstractItemView* view) : QStyledItemDelegate(view), view_(view) {}

QSize ReceivedRows::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  // The list stretches its rows to its width, whatever that is as its
  // scroll bar comes and goes.
  return {1, QStyledItemDelegate::sizeHint(option, index).height()};
}

void ReceivedRows::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
  QStyledItemDelegate::initStyleOption(option, index);
  qsizetype kept = CharactersPastTheWidth(option->font);
  if (option->text.size() <= kept) return;
  if (option->text.at(kept - 1).isHighSurrogate()) --kept;  // never half a character
  // Still wider than the row, so the style elides it as it would the whole.
  option->text.truncate(kept);
}

qsizetype ReceivedRows::CharactersPastTheWidth(const QFont& font) const {
  if (const QString key = font.key(); key != fontKey_) {
    const QFontMetrics metrics(font);
    narrowest_ = metrics.horizontalAdvance(QLatin1Char(' '));
    for (char c = '!'; c <= '~'; ++c)
      narrowest_ = std::min(narrowest_, metrics.horizontalAdvance(QLatin1Char(c)));
    fontKey_ = key;
  }
  if (narrowest_ <= 0) return std::numeric_limits<qsizetype>::max();
  return view_->viewport()->width() / narrowest_ + 2;
}

}  // namespace nuvik::window
