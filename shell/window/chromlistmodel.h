// The chromatogram list of one tab: the items of its last listing in five
// columns ("Имя хроматограммы", "Дата", "Время", "Место отбора", "Проба").
// An item's caption is a blank followed by the file name.
#pragma once

#include <QAbstractTableModel>
#include <vector>

#include "shell/core/listing.h"

namespace vestra {

class ChromListModel final : public QAbstractTableModel {
 public:
  using QAbstractTableModel::QAbstractTableModel;

  void SetItems(std::vector<ChromListItem> items);
  void Clear();
  const ChromListItem& Item(int row) const { return items_[static_cast<std::size_t>(row)]; }
  // " " + the file name as it is on disk (UTF-8); empty outside the list.
  std::string Caption(int row) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  std::vector<ChromListItem> items_;
};

}  // namespace vestra
