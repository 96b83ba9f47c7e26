// One result list of the main window: the items that the engine's driver
// added (Windows-1251 texts, fields joined by ";"), shown in the columns of
// the list's layout for the current method. The cell of a marked column
// whose ResultFlags entry is set reports FlaggedRole true.
#pragma once

#include <QAbstractTableModel>
#include <string>
#include <vector>

#include "engine/shellport.h"
#include "shell/core/resultlayout.h"

namespace vestra {

constexpr int FlaggedRole = Qt::UserRole + 1;

// Splits an item text into `columns` column texts: each column takes the
// text up to the next ";" (that part and the ";" removed); the last column
// that finds no ";" takes the whole rest. Columns beyond the text are empty.
std::vector<std::string> SplitResultItem(const std::string& item, int columns);

class ResultListModel final : public QAbstractTableModel {
 public:
  ResultListModel(ResultList list, QObject* parent = nullptr);

  ResultList List() const { return list_; }
  // The method whose layout the list shows.
  void SetMethod(int method);
  int Method() const { return method_; }
  const ResultListLayout& Layout() const;
  void Clear();
  void Add(const std::string& cp1251Item);
  const std::vector<std::string>& Items() const { return items_; }
  // Tells the views that ResultFlags changed.
  void FlagsChanged();

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  ResultList list_;
  int method_ = 0;
  std::vector<std::string> items_;
};

}  // namespace vestra
