/*
 * Normalises the record's printer index to none, default or a list position, and fills a
 * PrinterSetup from it; only a list position carries paper, copies and duplex.
 */
#include "printer/handover/printersetup.h"

#include <algorithm>

namespace vestra {

PrinterSetup MakePrinterSetup(const INFORM_PRINTER_DATA& record, const std::vector<SystemPrinter>& printers) {
  PrinterSetup s;
  s.matrixMode = record.bSimplePrint != 0;
  s.landscape = record.bLandscape == 1;
  int32_t index = record.iPrinterIndex;
  // With no printers at all, printing is removed whatever index the record holds.
  if (printers.empty()) index = kPrinterIndexNone;
  if (index >= static_cast<int32_t>(printers.size()) || (index < 0 && index != kPrinterIndexNone))
    index = kPrinterIndexDefault;
  if (index == kPrinterIndexNone) {
    s.printAllowed = false;
    s.setOrientation = false;
    return s;
  }
  // Default printer: only matrix mode and orientation are set.
  if (index < 0) return s;
  s.selectPrinter = true;
  s.printerName = printers[static_cast<std::size_t>(index)].name;
  s.paperCode = record.dmPaperSize;
  PaperSize known;
  const char* names[] = {"A4", "A3", "A5", "Letter", "Legal"};
  bool isKnown = false;
  for (const char* n : names) {
    if (PaperFromMedia(n, known) && known.code == record.dmPaperSize) {
      isKnown = true;
      break;
    }
  }
  if (record.dmPaperSize != 0 && !isKnown) {
    // Record sizes are in tenths of a millimetre, so 2100 gives 210 mm.
    if (record.dmPaperWidth > 0 && record.dmPaperLength > 0) {
      s.paperWidthMm = record.dmPaperWidth / 10.0;
      s.paperLengthMm = record.dmPaperLength / 10.0;
    } else {
      s.paperCode = 0;  // a code without a size: keep the printer's paper
    }
  }
  // Negative copies, and duplex codes outside simplex to horizontal, become 0, which keeps the
  // printer's own setting.
  s.copies = std::max<int>(record.dmCopies, 0);
  s.duplex = record.dmDuplex >= kDmDuplexSimplex && record.dmDuplex <= kDmDuplexHorizontal ? record.dmDuplex : 0;
  return s;
}

}  // namespace vestra
