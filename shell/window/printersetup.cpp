#include "shell/window/printersetup.h"

#include <QDialogButtonBox>
#include <QPageLayout>
#include <QPageSize>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QString>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "shell/core/printhandover.h"

namespace vestra {
namespace {

constexpr char kConfirmText[] = "Применить";

// The dialog only sets the printer up: its confirming button says so (the
// toolkit's own text would be "Print").
void NameConfirmButton(QPrintDialog& dialog) {
  for (auto* box : dialog.findChildren<QDialogButtonBox*>())
    if (QPushButton* ok = box->button(QDialogButtonBox::Ok)) ok->setText(QString::fromUtf8(kConfirmText));
}

// The record's paper of a page size: a known size by its code, another one
// by its dimensions.
PaperSize PaperOf(const QPageSize& size) {
  PaperSize paper;
  if (!size.isValid()) return paper;
  const QSizeF mm = size.size(QPageSize::Millimeter);
  const auto number = [](double v) { return std::to_string(std::lround(v * 10.0) / 10) + "." +
                                            std::to_string(std::lround(v * 10.0) % 10); };
  if (!PaperFromMedia("custom_" + number(mm.width()) + "x" + number(mm.height()) + "mm", paper)) paper = PaperSize{};
  return paper;
}

QPageSize PageSizeOf(const PaperSize& paper) {
  switch (paper.code) {
    case kDmPaperA4: return QPageSize(QPageSize::A4);
    case kDmPaperA3: return QPageSize(QPageSize::A3);
    case kDmPaperA5: return QPageSize(QPageSize::A5);
    case kDmPaperLetter: return QPageSize(QPageSize::Letter);
    case kDmPaperLegal: return QPageSize(QPageSize::Legal);
    default: break;
  }
  if (paper.width <= 0 || paper.length <= 0) return QPageSize();
  return QPageSize(QSizeF(paper.width / 10.0, paper.length / 10.0), QPageSize::Millimeter);
}

}  // namespace

PrinterChoice PrinterChoiceOf(const QPrinter& printer) {
  PrinterChoice c;
  c.name = printer.printerName().toStdString();
  c.paper = PaperOf(printer.pageLayout().pageSize());
  c.landscape = printer.pageLayout().orientation() == QPageLayout::Landscape;
  c.copies = printer.copyCount();
  switch (printer.duplex()) {
    case QPrinter::DuplexLongSide:
    case QPrinter::DuplexAuto: c.duplex = kDmDuplexVertical; break;
    case QPrinter::DuplexShortSide: c.duplex = kDmDuplexHorizontal; break;
    case QPrinter::DuplexNone: c.duplex = kDmDuplexSimplex; break;
  }
  return c;
}

void ApplyPrinterChoice(const PrinterChoice& choice, QPrinter& printer) {
  printer.setPrinterName(QString::fromStdString(choice.name));
  const QPageSize size = PageSizeOf(choice.paper);
  if (size.isValid()) printer.setPageSize(size);
  printer.setPageOrientation(choice.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
  printer.setCopyCount(std::max(choice.copies, 1));
  printer.setDuplex(choice.duplex == kDmDuplexVertical     ? QPrinter::DuplexLongSide
                    : choice.duplex == kDmDuplexHorizontal ? QPrinter::DuplexShortSide
                                                           : QPrinter::DuplexNone);
}

bool ShowPrinterSetup(QWidget* parent) {
  QPrinter printer;
  if (const auto& kept = CurrentPrinterChoice()) ApplyPrinterChoice(*kept, printer);
  QPrintDialog dialog(&printer, parent);
  dialog.setObjectName(QStringLiteral("PrinterSetupDialog"));
  dialog.setWindowTitle(QStringLiteral("Настройка печати"));
  // A printer of the system, never a file; no page ranges: a set-up, not a print.
  dialog.setOptions(QAbstractPrintDialog::PrintCollateCopies | QAbstractPrintDialog::PrintShowPageSize);
  // The set-up serves reports of any length: every page number is one a
  // report can have. Left at their defaults, the dialog's pages are 1 to 0
  // and its "Pages" field refuses every page but the first.
  dialog.setMinMax(1, std::numeric_limits<int>::max());
  dialog.setFromTo(1, std::numeric_limits<int>::max());
  NameConfirmButton(dialog);
  QTimer::singleShot(0, &dialog, [&dialog] { NameConfirmButton(dialog); });
  if (dialog.exec() != QDialog::Accepted) return false;
  if (printer.outputFormat() != QPrinter::NativeFormat || printer.printerName().isEmpty()) return false;
  SetPrinterChoice(PrinterChoiceOf(printer));
  return true;
}

}  // namespace vestra
