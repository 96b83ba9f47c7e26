/*
 * Maps a PrinterSetup onto a QPrinter by turning record paper and duplex codes into Qt values.
 * ApplyPrinterSetup sets name, size, copies and duplex only for a chosen printer, and sets the
 * orientation separately.
 */
#include "printer/handover/qprinterdata.h"

#include <QPageLayout>
#include <QPrinter>
#include <QString>

namespace vestra {

QPageSize PageSizeOf(const PrinterSetup& setup) {
  switch (setup.paperCode) {
    // Code 0 gives an invalid size, which ApplyPrinterSetup takes as keeping the printer's paper.
    case 0: return QPageSize();
    case kDmPaperA4: return QPageSize(QPageSize::A4);
    case kDmPaperA3: return QPageSize(QPageSize::A3);
    case kDmPaperA5: return QPageSize(QPageSize::A5);
    case kDmPaperLetter: return QPageSize(QPageSize::Letter);
    case kDmPaperLegal: return QPageSize(QPageSize::Legal);
    default: break;
  }
  if (setup.paperWidthMm <= 0 || setup.paperLengthMm <= 0) return QPageSize();
  return QPageSize(QSizeF(setup.paperWidthMm, setup.paperLengthMm), QPageSize::Millimeter);
}

bool SelectPrinter(int32_t index, QPrinter& printer) {
  // The list is fetched again on each call, so the index follows the current system order.
  const std::vector<SystemPrinter> printers = SystemPrinters();
  if (index < 0 || index >= static_cast<int32_t>(printers.size())) return false;
  printer.setPrinterName(QString::fromUtf8(printers[static_cast<std::size_t>(index)].name));
  return true;
}

QPrinter::DuplexMode DuplexModeOf(int16_t code) {
  switch (code) {
    case kDmDuplexVertical: return QPrinter::DuplexLongSide;
    case kDmDuplexHorizontal: return QPrinter::DuplexShortSide;
    // Simplex and any unknown code both print one-sided.
    default: return QPrinter::DuplexNone;
  }
}

void ApplyPrinterSetup(const PrinterSetup& setup, QPrinter& printer) {
  if (setup.selectPrinter) {
    printer.setPrinterName(QString::fromUtf8(setup.printerName));
    const QPageSize size = PageSizeOf(setup);
    if (size.isValid()) printer.setPageSize(size);
    if (setup.copies > 0) printer.setCopyCount(setup.copies);
    if (setup.duplex != 0) printer.setDuplex(DuplexModeOf(setup.duplex));
  }
  // Orientation is set for the default printer too; it is skipped when setOrientation is cleared,
  // as for a record without any printer.
  if (setup.setOrientation)
    printer.setPageOrientation(setup.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
}

}  // namespace vestra
