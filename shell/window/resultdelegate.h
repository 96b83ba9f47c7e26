// The one delegate that draws the cells of every result list: the window
// colour (the highlight when the item is selected), the text in the window
// text colour (the highlighted text colour when selected), and a marked cell
// in red italics whether selected or not.
#pragma once

#include <QStyledItemDelegate>

namespace vestra {

class ResultDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// The colour of a marked cell.
QColor FlaggedTextColor();

}  // namespace vestra
