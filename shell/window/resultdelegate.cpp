/*
 * Paints result-list cells itself rather than through the style: first the background, then the
 * display text inset by 2 pixels on each side. A cell whose model reports FlaggedRole true is
 * drawn in red italics. Each row's height is fixed at the font's line height plus 4.
 */
#include "shell/window/resultdelegate.h"

#include <QPainter>

#include "shell/window/resultlistmodel.h"

namespace vestra {

QColor FlaggedTextColor() { return QColor(Qt::red); }

void ResultDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const bool selected = option.state.testFlag(QStyle::State_Selected);
  const QPalette& pal = option.palette;
  painter->save();
  // An empty cell still gets its background filled, so selection shows on blank columns too.
  painter->fillRect(option.rect, selected ? pal.color(QPalette::Highlight) : pal.color(QPalette::Base));
  const QString text = index.data(Qt::DisplayRole).toString();
  if (!text.isEmpty()) {
    QFont font = option.font;
    QColor colour = selected ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::Text);
    // The flag overrides the selection colour, so a marked cell stays red even on the highlight
    // background.
    if (index.data(FlaggedRole).toBool()) {
      font.setItalic(true);
      colour = FlaggedTextColor();
    }
    painter->setFont(font);
    painter->setPen(colour);
    painter->drawText(option.rect.adjusted(2, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
  }
  painter->restore();
}

QSize ResultDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QSize s = QStyledItemDelegate::sizeHint(option, index);
  s.setHeight(option.fontMetrics.height() + 4);
  return s;
}

}  // namespace vestra
