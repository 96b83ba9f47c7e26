// The window's printer set-up ("Настройка печати..."): the system's print
// dialog opened on the set-up kept for the run. What the operator confirms
// (printer, paper, orientation, copies, duplex) is kept, and every later
// printer record of the hand-over carries it.
#pragma once

#include "printers/printers.h"

class QPrinter;
class QWidget;

namespace vestra {

// Shows the set-up dialog modally; its confirming button reads "Применить".
// True when the operator confirmed a printer (the choice is then kept).
bool ShowPrinterSetup(QWidget* parent);

// The choice a printer holds after the dialog.
PrinterChoice PrinterChoiceOf(const QPrinter& printer);
// Gives a printer the kept choice, so the dialog opens with it.
void ApplyPrinterChoice(const PrinterChoice& choice, QPrinter& printer);

}  // namespace vestra
