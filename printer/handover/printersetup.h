// What the printer record asks of the printing program's printer, decided
// without Qt: the printer chosen by its index in the one printer order of
// both programs, orientation, paper, copies and duplex. qprinterdata.h
// applies it to a Qt printer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "printers/printers.h"
#include "common/printrequest.h"

namespace vestra {

struct PrinterSetup {
  bool matrixMode = false;     // simplified black-and-white printing
  bool landscape = false;      // page orientation of every report page
  bool printAllowed = true;    // false without any printer: previews offer no print button
  bool setOrientation = true;  // false without any printer: pages keep their stored orientation
  bool selectPrinter = false;  // a printer of the list is chosen (printerName)
  std::string printerName;     // the chosen printer; empty = the default printer
  // Print parameters, given only with a chosen printer:
  int16_t paperCode = 0;       // printer-record code; 0 = keep the printer's paper
  double paperWidthMm = 0;     // size of a code without a known size
  double paperLengthMm = 0;
  int copies = 0;              // 0 = keep
  int16_t duplex = 0;          // kDmDuplex... code; 0 = keep
};

// The printer record as the printing program applies it: -2 (or no printer
// at all in `printers`) removes printing; -1 keeps the default printer and
// sets only the orientation; an index of the list chooses that printer and
// its print parameters. An index beyond the list is taken as -1.
PrinterSetup MakePrinterSetup(const INFORM_PRINTER_DATA& record, const std::vector<SystemPrinter>& printers);

}  // namespace vestra
