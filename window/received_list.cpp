/*
 * AddItem stores each arrival at once, while Publish tells the view in one insertion of every row
 * added since the last; rowCount and data show only published rows, so the view never meets a row
 * it was not told of.
 */
#include "window/received_list.h"

#include <QTimer>

#include "window/display_text.h"

namespace nuvik::window {

void ReceivedList::AddItem(std::string bytes) {
  items_.push_back(std::move(bytes));
  if (publishScheduled_) return;
  // Before the first Publish the timer is invalid, so the first item publishes at once.
  const qint64 elapsed = sincePublish_.isValid() ? sincePublish_.elapsed() : kPublishIntervalMs;
  if (elapsed >= kPublishIntervalMs) {
    Publish();
    return;
  }
  publishScheduled_ = true;
  // For example, 20 ms after a publish, one timer fires 30 ms later for every item added
  // meanwhile.
  QTimer::singleShot(static_cast<int>(kPublishIntervalMs - elapsed), this, [this] {
    publishScheduled_ = false;
    Publish();
  });
}

void ReceivedList::Publish() {
  const int count = ListCount();
  if (published_ == count) return;
  beginInsertRows(QModelIndex(), published_, count - 1);
  published_ = count;
  endInsertRows();
  sincePublish_.start();
}

int ReceivedList::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : published_;
}

QVariant ReceivedList::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= published_) return {};
  if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
  const std::string& item = Item(index.row());
  if (item.size() <= kShownBytes) return DisplayText(item);
  return DisplayText(std::string_view(item).substr(0, kShownBytes)) + QChar(0x2026);
}

}  // namespace nuvik::window
