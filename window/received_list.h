// The items of the list `RecList`: one per arrival, in arrival order, kept
// as the bytes received and decoded only for the rows on screen, so a long
// session costs little more memory than the bytes themselves.
//
// Items are counted at once; the view is told about new rows at most every
// kPublishIntervalMs, because a list view lays out all its rows again on
// every insertion and a flood of small arrivals would otherwise make each
// one slower than the last.
#pragma once

#include <QAbstractListModel>
#include <QElapsedTimer>

#include <string>
#include <vector>

namespace nuvik::window {

class ReceivedList : public QAbstractListModel {
  Q_OBJECT

 public:
  static constexpr int kPublishIntervalMs = 50;
  // A row shows at most this many bytes of its item (a row is one line a
  // few hundred pixels wide; the log holds every byte).
  static constexpr std::size_t kShownBytes = 2048;

  using QAbstractListModel::QAbstractListModel;

  // Adds one item at the end.
  void AddItem(std::string bytes);
  int ListCount() const { return static_cast<int>(items_.size()); }
  const std::string& Item(int index) const { return items_.at(static_cast<std::size_t>(index)); }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

 private:
  void Publish();

  std::vector<std::string> items_;
  int published_ = 0;
  bool publishScheduled_ = false;
  QElapsedTimer sincePublish_;
};

}  // namespace nuvik::window
