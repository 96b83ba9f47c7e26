// What the .xls protocols read of a print request: the request's own fields
// and the receive buffers of the result records. The hand-over reader fills
// it; tests fill it directly. Texts of this struct are UTF-8; the records
// keep their Windows-1251 fields.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/calcreport.h"
#include "common/compprop.h"
#include "common/controlreport.h"

namespace vestra {

// The reference data sent with a request of kind 4.
struct ExcelLibraryData {
  std::string versionProgram;                 // Windows-1251, up to 20 characters
  int32_t iCountComp = 0;                     // entries to show (at most 62)
  std::vector<TYPE_COMP_PROPERTY> entries;    // the reference table
  std::vector<std::string> synonyms;          // Windows-1251, one per entry
};

struct ExcelProtocolInput {
  uint8_t method = 0;             // the request's method 0..9
  bool oneMeasureMode = false;    // set by the quality report's fill
  std::string allResultText;      // verdict (control) or remarks (calculation)
  std::string remarkText;         // remarks of a control report
  std::string methodShortName;    // e.g. "МИ 01.11.30"
  std::string methodTitle;        // e.g. "попутного нефтяного газа по МИ 01.11.30"

  CalcResult calc;                // kinds 0 and 5
  GradResult grad;                // kind 1
  AccuracyResult accuracy;        // kind 2
  ControlCorrectResult control;   // kind 3
  ExcelLibraryData library;       // kind 4
  FirstGradResult firstGrad;      // kind 6
  StabGradResult stabGrad;        // kind 7
};

// Lines that a receive buffer holds: 62, and 100 for acceptability control.
constexpr int kExcelTableLines = 62;
constexpr int kExcelControlLines = 100;

}  // namespace vestra
