// Protocols of the automatic runs: the calculation protocol, the
// calibration-control and quality-control protocols and their shared steps.
// Each builder replaces the document's content; the caller then takes its
// RTF text (at most kChromMaxProtocol bytes) into the chromatogram files.
//
// Texts from the records are Windows-1251 and are used up to their first zero
// byte; at most kReportMaxLines component lines of a result are shown.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "common/calcreport.h"
#include "common/controlreport.h"
#include "common/reportlimits.h"
#include "engine/chromstore/chromrecords.h"
#include "engine/pathnames.h"
#include "engine/rtfdoc.h"

namespace vestra {

// ---- shared steps -------------------------------------------------------------

// Marks cell `column` of the last added line red and exactly italic: from the
// column-th TAB (TAB included) up to the next TAB or the end of the line; only
// the first ten TABs count; a line with fewer TABs is left as it is.
void SetColorRed(RtfDocument& doc, int column);
// Makes the last added line bold and black as a whole (`whole_line`) or up to
// and including its first ':' (a line without ':' or shorter than two
// characters stays as it is).
void SetFontBold(RtfDocument& doc, bool whole_line);

// "по ..." line of a method (Windows-1251); empty for a code above 9.
std::string MethodLine(uint8_t method);

// Clears the document and adds the bold title line "CorvanixVestra <version>
// <date> <time>" (time from the system clock) and an empty line; the tab
// stops are then 150, 250 and the style bold. `title` is the text before the
// first TAB.
void ProtocolStart(RtfDocument& doc, std::string_view title);

// Adds "Путь: " + `folder` with its label bold and black, then an empty line.
void AddPathLine(RtfDocument& doc, const std::string& folder);
// Sets the tab stops 30, 220, `third_stop` and adds the bold underlined
// heading of the chromatogram table; the style is then plain.
void AddFileTableHeading(RtfDocument& doc, int third_stop);
// Adds the table row of one chromatogram: number, file name, date, time.
void AddFileRow(RtfDocument& doc, int number, std::string_view path, double date_time);

// The document's RTF, cut to kChromMaxProtocol bytes at a paragraph, put
// into ProtocolStream and returned for the chromatograms.
std::string PublishProtocol(const RtfDocument& doc);

// The protocol write-back of an operation of the automatic run and of the
// main window alike: the document's RTF (cut as above) goes into
// ProtocolStream and into the first `count` chromatograms of RunChromNames,
// whole or not at all (WriteChromFiles): every file is locked and checked
// against what the operation read of it before any is written, each built
// from the file as it is then; `fields` sets the header fields of file k
// (result flags, parallel names) or returns false to leave that file alone.
// A file the operation did not read is passed over; one it read that is
// not the same file now, holds other bytes or cannot be read stops the
// writes (nothing written). RunChromWritten[k] is set for every file written
// and for the one that stopped the writes; RunChromOutcome takes the
// outcome. When the writes stop: LastErrorText "Ошибка записи расчета в
// хроматограмму " + its result name and the cause, `writeFailedBit` into
// `errorBits`, and false. A write that fails once every check passed puts
// every old image back (engine/chromstore/chromwrite.h): no file keeps the protocol,
// and the text adds "; ни одна хроматограмма не записана" (and, for a file
// another program wrote meanwhile, that it keeps that program's bytes).
bool WriteRunProtocols(const RtfDocument& doc, int count,
                       const std::function<bool(int k, INFORM_CHROM& header)>& fields, int32_t& errorBits,
                       int32_t writeFailedBit);

// Number of lines a protocol shows: iCountComp, bounded by the lines at hand
// and by kReportMaxLines.
int ShownLines(int32_t count, std::size_t available);

// The closing blocks that every protocol has, each written here once.
// Comment: when `comment` (Windows-1251) trimmed is not empty, the label
// (UTF-8; bold when `boldLabel`, the comment then plain), the trimmed comment
// and an empty line; false, adding nothing, otherwise.
bool AddCommentBlock(RtfDocument& doc, std::string_view comment, std::string_view label, bool boldLabel);
// How a protocol lays out its remarks.
struct RemarksForm {
  bool emptyLineBefore = false;  // an empty line before the heading
  bool joined = false;           // the slots as one text, each ended by a line break
};
// Remarks: when any slot's trimmed text is not empty, the bold heading
// "Замечания:" and each such slot untrimmed, in order (the style stays bold);
// false, adding nothing, when every slot is blank.
bool AddRemarksBlock(RtfDocument& doc, std::span<const std::string> slots, RemarksForm form = {});
// "Оператор: " and the operator's name (Windows-1251).
void AddOperatorLine(RtfDocument& doc, std::string_view name);

// ---- calculation protocol ------------------------------------------------------

// `text` for the methods whose property table can carry a fourth value column
// (3, 4, 5, 7, 9 and any code above 9), empty for the others.
std::string FourthColumnText(uint8_t method, std::string_view text);

// Calculation protocol of a result as read from its stream (the header, the
// method-2 addition, the lines and the first property pair).
void FillRTF0(RtfDocument& doc, const CalcResult& result);

// ---- control protocols --------------------------------------------------------

// Calibration-control protocol of `head` and its lines.
void FillRTFGrad(RtfDocument& doc, const INFORM_REPORT_GRAD& head,
                 std::span<const INFORM_REPORT_GRAD_ONECOMP> lines);
// Quality-control protocol (the system writes none into chromatograms; it is
// here so that a quality-control result can be rendered like the others).
void FillRTFAccuracy(RtfDocument& doc, const INFORM_REPORT_ACCURACY& head,
                     std::span<const INFORM_REPORT_ACCURACY_ONECOMP> lines);

}  // namespace vestra
