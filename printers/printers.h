// The system's printers in the one order that both programs use, so that a
// printer index means the same printer in the main program and in the
// printing program. Qt-free (CUPS only), so that the automatic run can fill
// its printer record without loading the window's libraries.
#pragma once

#include <cstdint>
#include <future>
#include <string>
#include <string_view>
#include <vector>

#include "common/printrequest.h"

namespace vestra {

// One print destination with the job defaults that the printer record carries.
struct SystemPrinter {
  std::string name;        // destination name ("name/instance" for an instance)
  bool isDefault = false;  // the system's default destination
  std::string media;       // default paper ("iso_a4_210x297mm", "A4", ...); empty = unknown
  int orientation = 0;     // IPP orientation-requested: 3 portrait, 4 landscape; 0 = unknown
  std::string sides;       // "one-sided", "two-sided-long-edge", "two-sided-short-edge"; empty = unknown
  int copies = 0;          // 0 = unknown
};

// Every destination, ordered by name (byte order of the names).
std::vector<SystemPrinter> SystemPrinters();

// Whether the system has any print destination. Only the destinations'
// names are asked for, not each printer's defaults, so the answer comes
// without contacting the printers themselves. Follows the test seam below.
bool SystemPrinterPresent();

// The same questions asked on a thread of their own, so that the caller goes
// on meanwhile (loading libcups and reaching the print service take a
// while); taking the answer waits for it. Without a thread to spare, the
// question is asked when the answer is taken.
std::future<std::vector<SystemPrinter>> AskSystemPrinters();
std::future<bool> AskSystemPrinterPresence();

// Test seam: the list SystemPrinters returns instead of asking CUPS; null
// asks CUPS again.
using SystemPrinterSource = std::vector<SystemPrinter> (*)();
void SetSystemPrinterSource(SystemPrinterSource source);

// Puts a list into the one order (by name).
void OrderPrinters(std::vector<SystemPrinter>& printers);

// Index of the current (default) printer: kPrinterIndexNone for an empty
// list, kPrinterIndexDefault when no destination is the default.
int32_t CurrentPrinterIndex(const std::vector<SystemPrinter>& printers);

// Paper of a media name: a known size gives its printer-record code (A4 9,
// A3 8, A5 11, Letter 1, Legal 5), any other size with its dimensions in
// the name gives kDmPaperUser; width and length in 0.1 mm. False when the
// name gives no size.
struct PaperSize {
  int16_t code = 0;
  int16_t width = 0;   // 0.1 mm
  int16_t length = 0;  // 0.1 mm
};
bool PaperFromMedia(std::string_view media, PaperSize& paper);

// The printer record of the current printer of `printers`: its index,
// orientation, paper, copies and duplex; -2 and zeros for an empty list,
// -1 and zeros when no printer is the default. bSimplePrint is `simplePrint`
// in every case.
INFORM_PRINTER_DATA BuildPrinterRecord(const std::vector<SystemPrinter>& printers, uint8_t simplePrint);

// A printer set up by the operator for the rest of the run: the destination
// (its name as SystemPrinters gives it) and the job settings chosen for it.
struct PrinterChoice {
  std::string name;
  PaperSize paper;  // code 0: the printer's own paper
  bool landscape = false;
  int copies = 1;
  int16_t duplex = kDmDuplexSimplex;
};

// The record of the chosen printer: its index in `printers` with the chosen
// orientation, paper, copies and duplex. Without a choice, or when the chosen
// printer is no longer listed, the record of the current printer as above.
INFORM_PRINTER_DATA BuildPrinterRecord(const std::vector<SystemPrinter>& printers, uint8_t simplePrint,
                                       const PrinterChoice* choice);

}  // namespace vestra
