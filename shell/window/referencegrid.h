// The reference-data tab: the grid of the 62 reference components (number,
// name, formula, synonym; only the synonym can be edited), the rows the
// current method covers marked, and the property panel of the chosen
// component. The grid's synonym column is the editing copy of SynonymList.
#pragma once

#include <QAbstractTableModel>
#include <QStyledItemDelegate>
#include <QWidget>
#include <array>
#include <functional>
#include <string>
#include <vector>

class QAbstractButton;
class QLineEdit;
class QTableView;

namespace vestra {

class ReferenceModel final : public QAbstractTableModel {
 public:
  explicit ReferenceModel(QObject* parent = nullptr);
  int rowCount(const QModelIndex& = {}) const override;
  int columnCount(const QModelIndex& = {}) const override { return 3; }
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;

  // Fills the rows from ComponentTable and SynonymList.
  void Reload();
  // The synonyms as shown (Windows-1251).
  const std::vector<std::string>& Synonyms() const { return synonyms_; }
  void SetHighlighted(int row);
  int Highlighted() const { return highlighted_; }
  // Repaints the covered rows (after a method or single-analysis change).
  void CoverageChanged();

 private:
  std::vector<std::string> names_, formulas_, synonyms_;
  int highlighted_ = 0;
};

// The synonym editor: at most 24 characters; a key refused at the limit
// sounds the input-error signal. Editing asks for a login when protected.
class SynonymDelegate final : public QStyledItemDelegate {
 public:
  // `typed` hears every edit of the open editor (the property panel follows
  // the typing).
  SynonymDelegate(std::function<void()> refused, std::function<void(const QString&)> typed, QObject* parent);
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  bool eventFilter(QObject* object, QEvent* event) override;

 private:
  std::function<void()> refused_;
  std::function<void(const QString&)> typed_;
};

class ReferenceTab final : public QWidget {
 public:
  ReferenceTab(std::function<void()> inputError, QWidget* parent = nullptr);
  // Start-up: fills the grid and the panel of row 1.
  void Setup();
  // The property panel's labels and value fields for CurrentMethod: hidden
  // for method 9, shown (and filled for the highlighted row) otherwise. The
  // grid and the panel itself stay.
  void ApplyMethod();
  // Shows component `row` (0-based) in the property panel.
  void ShowComponent(int row);
  // Leaving the tab: checks, then the synonyms into SynonymList (journalled
  // and saved when changed). False when the tab must stay.
  bool Commit();
  // The duplicate and empty checks on the grid; empty when all is well.
  std::string CheckMessage() const;
  // The grid's synonyms into SynonymList.
  void CopySynonyms();
  // A synonym still being typed counts: the open editor's text into its cell.
  void TakeOpenEditor();

  QTableView* Grid() const { return grid_; }
  ReferenceModel* Model() const { return model_; }
  QLineEdit* Field(const char* name) const;

 protected:
  // Draws the heading of the row-number column in the grid's corner.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QTableView* grid_ = nullptr;
  ReferenceModel* model_ = nullptr;
  QWidget* panel_ = nullptr;
  QAbstractButton* corner_ = nullptr;
};

}  // namespace vestra
