// Applies a PrinterSetup (printersetup.h) to a Qt printer: the report layer
// prints on the printer so prepared.
#pragma once

#include <QPageSize>
#include <QPrinter>

#include "printer/handover/printersetup.h"

namespace vestra {

// The Qt page size of a printer-record paper code (A4 9, A3 8, A5 11,
// Letter 1, Legal 5); another code gives the custom size of the setup;
// an invalid size when the setup keeps the printer's paper.
QPageSize PageSizeOf(const PrinterSetup& setup);

// The Qt duplex mode of a printer-record duplex code (1 one-sided, 2 long
// edge, 3 short edge); one-sided for any other code.
QPrinter::DuplexMode DuplexModeOf(int16_t code);

// Makes the printer of `index` in the one printer order current for `printer`;
// false (printer unchanged) for an index outside the list.
bool SelectPrinter(int32_t index, QPrinter& printer);

// Chooses the printer (by name; the default printer when none is chosen) and
// sets orientation, paper, copies and duplex as the setup says.
void ApplyPrinterSetup(const PrinterSetup& setup, QPrinter& printer);

}  // namespace vestra
