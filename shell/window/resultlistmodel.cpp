/*
 * Keeps each list's items as raw Windows-1251 strings and splits them into columns only when a
 * view asks for data. The number of columns and their captions come from the layout picked by the
 * list and the current method, so SetMethod resets the whole model. Flag state lives in
 * ResultFlags outside the model, and FlagsChanged only asks views to repaint every cell.
 */
#include "shell/window/resultlistmodel.h"

#include "desktop/text.h"

namespace vestra {

std::vector<std::string> SplitResultItem(const std::string& item, int columns) {
  // A negative column count gives an empty vector, and the loop does not run.
  std::vector<std::string> out(static_cast<std::size_t>(std::max(columns, 0)));
  std::string rest = item;
  // For "a;b;c" and 2 columns, the result is "a" and "b", and "c" is dropped. For 4 columns, the
  // result is "a", "b", "c" and an empty fourth column.
  for (int c = 0; c < columns; ++c) {
    const std::size_t semi = rest.find(';');
    if (semi == std::string::npos) {
      out[static_cast<std::size_t>(c)] = rest;
      rest.clear();
    } else {
      out[static_cast<std::size_t>(c)] = rest.substr(0, semi);
      rest.erase(0, semi + 1);
    }
  }
  return out;
}

ResultListModel::ResultListModel(ResultList list, QObject* parent) : QAbstractTableModel(parent), list_(list) {}

void ResultListModel::SetMethod(int method) {
  beginResetModel();
  method_ = method;
  endResetModel();
}

const ResultListLayout& ResultListModel::Layout() const { return ResultLayout(list_, method_); }

void ResultListModel::Clear() {
  beginResetModel();
  items_.clear();
  endResetModel();
}

void ResultListModel::Add(const std::string& cp1251Item) {
  const int row = static_cast<int>(items_.size());
  beginInsertRows({}, row, row);
  items_.push_back(cp1251Item);
  endInsertRows();
}

void ResultListModel::FlagsChanged() {
  // An empty list sends no signal, since row -1 would make an invalid index.
  if (!items_.empty()) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

int ResultListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(items_.size());
}

int ResultListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : Layout().sections;
}

QVariant ResultListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const ResultListLayout& layout = Layout();
  if (role == Qt::DisplayRole) {
    // Sections past layout.columns show no text and are never flagged.
    if (index.column() >= layout.columns) return QString();
    const auto cols = SplitResultItem(items_[static_cast<std::size_t>(index.row())], layout.columns);
    return FromCp1251(cols[static_cast<std::size_t>(index.column())]);
  }
  if (role == FlaggedRole) {
    return index.column() < layout.columns && ResultCellFlagged(layout, index.column(), index.row(), ResultFlags);
  }
  return {};
}

QVariant ResultListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  if (section < 0 || section >= Layout().sections) return {};
  return QString::fromStdString(ColumnCaptionText(Layout().column[static_cast<std::size_t>(section)]));
}

}  // namespace vestra
