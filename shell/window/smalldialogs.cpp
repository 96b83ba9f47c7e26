/*
 * Builds the About box and the library check dialog. Both stay above other windows, close through
 * a single default OK button, and restore and save their place in their own slot. The check dialog
 * hashes every name from LibraryFileList in the given folder while it is constructed, so the rows
 * are fixed once it opens. HashLibraryFile turns open and read failures into error text with
 * checked false, and such a row gets the failure icon.
 */
#include "shell/window/smalldialogs.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDialogButtonBox>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "common/cp1251.h"
#include "engine/shellglobals.h"
#include "shell/core/shellstate.h"
#include "shell/window/dialogplace.h"

namespace vestra {
namespace {

// The box has only an accept role. OK therefore ends the dialog through accept, and like Escape or
// closing, it still passes through done.
QDialogButtonBox* OkButton(QDialog* dialog) {
  auto* buttons = new QDialogButtonBox;
  QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
  ok->setObjectName(QStringLiteral("ButtonOK"));
  ok->setDefault(true);
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  return buttons;
}

// Gives bold navy text at the given point size, for the About box's title lines.
QLabel* RaisedLabel(const QString& text, int pointSize) {
  auto* label = new QLabel(text);
  QFont f = label->font();
  f.setBold(true);
  f.setPointSize(pointSize);
  label->setFont(f);
  label->setStyleSheet(QStringLiteral("color: navy;"));
  return label;
}

}  // namespace

std::vector<std::string> LibraryFileList() {
  std::vector<std::string> files;
  // Each number becomes one file name, such as libVestraCalc268_16.so.
  for (const char* n : {"30", "36", "59", "268", "269", "268_16", "63", "29306", "76", "15152"})
    files.push_back(std::string("libVestraCalc") + n + ".so");
  return files;
}

LibraryHash HashLibraryFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {QStringLiteral("Ошибка открытия файла"), false};
  QCryptographicHash hash(QCryptographicHash::Md5);
  char block[1024];
  for (;;) {
    const qint64 n = file.read(block, sizeof block);
    // A negative read returns the read error even after earlier blocks were hashed. Zero marks the
    // end of the file, so an empty file yields the MD5 of no data.
    if (n < 0) return {QStringLiteral("Ошибка чтения файла"), false};
    if (n == 0) break;
    hash.addData(QByteArrayView(block, n));
  }
  // Gives 32 lower-case hexadecimal digits, since toHex writes lower case.
  return {QString::fromLatin1(hash.result().toHex()), true};
}

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("Form_About"));
  setWindowTitle(QStringLiteral("О программе"));
  setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
  auto* picture = new QLabel;
  picture->setPixmap(QApplication::style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(64, 64));
  picture->setAlignment(Qt::AlignCenter);
  auto* texts = new QVBoxLayout;
  texts->addWidget(RaisedLabel(QStringLiteral("CorvanixVestra v.1.2"), 14));
  auto* version = RaisedLabel(QString::fromStdString(Cp1251ToUtf8(VersionWord) + ProgramVersionText), 10);
  version->setObjectName(QStringLiteral("LMDLabelVersion"));
  auto* date = RaisedLabel(QString::fromStdString(Cp1251ToUtf8(BuildDateText)), 10);
  date->setObjectName(QStringLiteral("LMDLabelDate"));
  texts->addWidget(version);
  texts->addWidget(date);
  auto* top = new QHBoxLayout;
  top->addWidget(picture);
  top->addSpacing(16);
  top->addLayout(texts);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(OkButton(this));
  // The fixed size constraint makes the box exactly as large as its contents and keeps the user
  // from resizing it.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  RestoreDialogPlace(*this, kAboutSlot);
}

// The place is saved here, so OK, Escape and closing the window all record it before the dialog
// hides.
void AboutDialog::done(int result) {
  SaveDialogPlace(*this, kAboutSlot);
  QDialog::done(result);
}

LibraryCheckDialog::LibraryCheckDialog(const std::string& folder, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("Form_CalcCode"));
  setWindowTitle(QStringLiteral("Проверка модулей расчета"));
  setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
  list_ = new QTreeWidget;
  list_->setObjectName(QStringLiteral("ListView_Code"));
  list_->setRootIsDecorated(false);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_->setHeaderLabels({QStringLiteral("Имя файла модуля"), QStringLiteral("Хеш-код по алгоритму MD5")});
  list_->headerItem()->setTextAlignment(1, Qt::AlignCenter);
  const QIcon ok = QApplication::style()->standardIcon(QStyle::SP_DialogApplyButton);
  const QIcon failed = QApplication::style()->standardIcon(QStyle::SP_MessageBoxCritical);
  for (const std::string& name : LibraryFileList()) {
    // The folder and the name are joined by plain concatenation, so the folder must end with a
    // path separator.
    const LibraryHash h = HashLibraryFile(QString::fromStdString(folder + name));
    auto* item = new QTreeWidgetItem(list_, {QStringLiteral(" ") + QString::fromStdString(name), h.text});
    item->setIcon(0, h.checked ? ok : failed);
    item->setTextAlignment(1, Qt::AlignCenter);
    // The check result is also stored under UserRole of column 0, separate from the shown text.
    item->setData(0, Qt::UserRole, h.checked);
  }
  list_->header()->resizeSection(0, 230);
  list_->setMinimumSize(560, 260);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(list_);
  layout->addWidget(OkButton(this));
  RestoreDialogPlace(*this, kLibraryCheckSlot);
}

void LibraryCheckDialog::done(int result) {
  SaveDialogPlace(*this, kLibraryCheckSlot);
  QDialog::done(result);
}

}  // namespace vestra
