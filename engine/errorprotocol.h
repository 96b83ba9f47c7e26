// The error protocol: when an automatic run cannot produce its result, the
// chromatograms of the run receive a protocol that names the program, the
// operation, the chromatograms and the reason.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/packed.h"
#include "engine/chromstore/chromfile.h"
#include "engine/rtfdoc.h"

#pragma pack(push, 1)
struct INFORM_REPORT_ERROR {
  char szTitle[30];                // "CorvanixVestra " + program version
  char szOperation[200];           // title of the failed operation
  int32_t iCountFile;              // chromatograms listed (0..3 as built)
  char szNameFileChrom[6][260];    // their paths (".chr3" listed as ".chr")
  double dtDateTimeChrom[6];       // their analysis date-times
  char szError[2000];              // the error text
};
#pragma pack(pop)
VESTRA_RECORD_SIZE(INFORM_REPORT_ERROR, 3842);
VESTRA_FIELD_AT(INFORM_REPORT_ERROR, szTitle, 0);
VESTRA_FIELD_AT(INFORM_REPORT_ERROR, szOperation, 30);
VESTRA_FIELD_AT(INFORM_REPORT_ERROR, iCountFile, 230);
VESTRA_FIELD_AT(INFORM_REPORT_ERROR, szNameFileChrom, 234);
VESTRA_FIELD_AT(INFORM_REPORT_ERROR, dtDateTimeChrom, 1794);
VESTRA_FIELD_AT(INFORM_REPORT_ERROR, szError, 1842);

namespace vestra {

// Kind of the run's chromatogram.
constexpr int kErrorKindAnalysis = 0;
constexpr int kErrorKindCalibration = 1;

// Title of the failed operation by method and kind (Windows-1251); empty for a
// method code above 9.
std::string ErrorOperationTitle(uint8_t method, int kind);

// The error text wrapped into lines of at most `width` characters, broken
// after a TAB, a blank, '-' or '.'; line breaks of the text end a line, a
// passage in single or double quotation marks is not broken, a longer word
// stays whole. Lines are joined by "\r\n"; blanks at the start of a wrapped
// line are dropped.
std::string WrapErrorText(std::string_view text, std::size_t width = 80);

// Renders the error record into the document, replacing its content.
void FillErrorRTF(RtfDocument& doc, const INFORM_REPORT_ERROR& report);

// What the error protocol is made of: the facts of the automatic run.
struct ErrorReportInput {
  bool automatic_run = false;
  std::string error_text;                  // Windows-1251
  bool single_analysis = false;
  uint8_t method = 0;                      // TMethodType
  std::array<std::string, 3> files;        // names on disk (UTF-8); empty ends the list
  std::array<double, 3> analysis_times{};
  // Files listed in the protocol that do not take it (the automatic run's
  // RunChromOutcome keeps them from it); they are checked with the others.
  std::array<bool, 3> withheld{};
  // Files that take it computed no more: each is marked computed while no
  // partner it names names it back (half of a pair).
  std::array<bool, 3> uncomputed{};
  std::string version;                     // program version text
};

// Fills the record as the automatic run's facts give it; false (record
// untouched) when there is nothing to report.
bool BuildErrorReport(const ErrorReportInput& in, int kind, INFORM_REPORT_ERROR& out);

// Writes the error protocol into every listed chromatogram not withheld:
// the negative-verdict byte cleared (the computed mark too, for a file
// `uncomputed`), the protocol section replaced (at most kChromMaxProtocol
// bytes, cut at a paragraph), the later sections kept. The files are
// written whole or not at all (WriteChromFiles): a file the run did not
// read gets nothing (NotRead), and where one the run read is not that file
// now, holds other bytes or cannot be read, none is written;
// RunChromOutcome takes what the writes came to. Returns the outcome of the
// write into each listed chromatogram, in order (Unchanged for one
// withheld). Nothing is written (empty result) outside an automatic run or
// without an error text. Where a file stopped the writes, the outcomes end
// with that file's.
std::vector<ChromWriteOutcome> WriteErrorReportFor(const ErrorReportInput& in, int kind);

// The error protocol of the automatic run after a failed calculation (kind
// 0) or calibration control (kind 1), from the program's globals
// (AutomaticRun, LastErrorText, SingleAnalysisMode, CurrentMethod,
// RunChromNames, ChromAnalysisTimes), into the files RunChromOutcome allows
// it into (half pairs among them computed no more). Returns the outcome of
// each write, as WriteErrorReportFor, so that the run can journal a failed
// write.
std::vector<ChromWriteOutcome> WriteErrorReport(int kind);

}  // namespace vestra
