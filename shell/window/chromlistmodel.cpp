/*
 * Backs a table view with a vector of chromatogram items. SetItems swaps the whole vector between
 * beginResetModel and endResetModel, so attached views drop their rows and selections and ask for
 * everything again. data answers only the display role: column 0 shows Caption, taken as UTF-8,
 * and the other four columns convert the item's date, time, place and sample from CP1251.
 */
#include "shell/window/chromlistmodel.h"

#include "desktop/text.h"

namespace vestra {

void ChromListModel::SetItems(std::vector<ChromListItem> items) {
  beginResetModel();
  items_ = std::move(items);
  endResetModel();
}

void ChromListModel::Clear() { SetItems({}); }

std::string ChromListModel::Caption(int row) const {
  // A row outside the list gives an empty caption rather than indexing past the vector.
  if (row < 0 || row >= static_cast<int>(items_.size())) return {};
  return " " + items_[static_cast<std::size_t>(row)].name;
}

int ChromListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(items_.size());
}

int ChromListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 5; }

QVariant ChromListModel::data(const QModelIndex& index, int role) const {
  // Rows at or past the item count give nothing, so an index kept from before a reset reads no
  // item.
  if (!index.isValid() || role != Qt::DisplayRole || index.row() >= rowCount()) return {};
  const ChromListItem& item = items_[static_cast<std::size_t>(index.row())];
  switch (index.column()) {
    case 0: return QString::fromStdString(Caption(index.row()));
    case 1: return FromCp1251(item.date);
    case 2: return FromCp1251(item.time);
    case 3: return FromCp1251(item.place);
    case 4: return FromCp1251(item.sample);
  }
  return {};
}

QVariant ChromListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  static const char* const kCaptions[5] = {"Имя хроматограммы", "Дата", "Время", "Место отбора", "Проба"};
  return section >= 0 && section < 5 ? QString::fromUtf8(kCaptions[section]) : QVariant();
}

}  // namespace vestra
