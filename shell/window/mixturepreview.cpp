/*
 * Builds a narrow, read-only passport panel: a tab widget with one page whose form holds three
 * single-line fields and a scrolling comment box. SetPassport fills the four fields from one set
 * of values and Clear empties them all; neither touches the layout.
 */
#include "shell/window/mixturepreview.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QVBoxLayout>

namespace vestra {

MixturePreview::MixturePreview(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("Form_DirGrad"));
  auto* pages = new QTabWidget;
  auto* page = new QWidget;
  auto* form = new QFormLayout(page);
  // Each label sits above its field, so the fields keep the panel's full width, which can be as
  // small as 240 pixels.
  form->setRowWrapPolicy(QFormLayout::WrapAllRows);
  // Makes each single-line field; QLineEdit also cuts text given by setText to its maximum length,
  // so the count keeps at most 10 characters and the unit at most 40.
  const auto line = [](const char* name, int max) {
    auto* e = new QLineEdit;
    e->setObjectName(QString::fromLatin1(name));
    e->setMaxLength(max);
    // Read-only rather than disabled: greyed text would be hard to read.
    e->setReadOnly(true);
    return e;
  };
  name_ = line("Edit_NameGrad", 70);
  count_ = line("Edit_NumComp", 10);
  unit_ = line("Edit_Size", 40);
  comment_ = new QPlainTextEdit;
  comment_->setObjectName(QStringLiteral("Memo_ComGrad"));
  comment_->setReadOnly(true);
  comment_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  form->addRow(QStringLiteral("Название калибровки"), name_);
  form->addRow(QStringLiteral("Число компонент"), count_);
  form->addRow(QStringLiteral("Размерность"), unit_);
  form->addRow(QStringLiteral("Комментарий"), comment_);
  pages->addTab(page, QStringLiteral("Паспорт"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(pages);
  setMinimumWidth(240);
}

void MixturePreview::SetPassport(const QString& name, int componentCount, const QString& unit,
                                 const QString& comment) {
  name_->setText(name.left(70));
  count_->setText(QString::number(componentCount));
  unit_->setText(unit);
  comment_->setPlainText(comment.left(500));
}

void MixturePreview::Clear() {
  name_->clear();
  count_->clear();
  unit_->clear();
  comment_->clear();
}

}  // namespace vestra
