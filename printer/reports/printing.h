// What every stored report shares around the report layer: the request's
// output choices, the operator's title and end pages, simplified ("matrix")
// printing, the sheet-export filler, the small helpers of the fill routines,
// and PrintReports, which prints, previews and/or exports the working report.
#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <string>

#include "printer/report/prepared.h"
#include "printer/report/report.h"

class QPrinter;
class QWidget;

namespace vestra::report {

// The output choices of a request, as the hand-over reader decoded them.
struct PrintOptions {
  bool print = false;
  bool preview = false;
  bool exportFile = false;
  int exportFormat = 0;     // ExportFormat
  QString exportFileName;   // used unchanged
  bool hidden = false;      // no window, no progress, no box
  bool titleRtf = false;
  QString titleRtfFile;
  bool endRtf = false;
  QString endRtfFile;
  int printerIndex = -1;    // -2: no printer (the preview offers no print)
  QString reportsFolder;    // the data folder's report folder
  QString dataFolder;       // where a written report is recorded as the
                            // last one (common/lastreport.h); empty: nowhere
};

// Where the preview's file dialogs open: the folder of the last report
// written (LastWrittenReport) while that report is there
// (a save that failed wrote none, and its folder may refuse the next one
// too), else the report folder, else the data folder above it; empty when
// none exists.
QString PreviewStartFolder(const QString& exportFileName, const QString& reportsFolder);

// Writers that live outside the report layer: the sheet export of prepared
// pages (format 4) and the program's own table writer (format 6, which
// prepares no report).
struct ExternalWriters {
  std::function<bool(const PreparedReport&, const QString& file, QString* error)> sheet;
  std::function<bool(const QString& file, QString* error)> table;
};

// State of one request in the printing program.
struct PrintSession {
  PrintOptions options;
  Report* workReport = nullptr;  // the report the fill routine filled
  QPrinter* printer = nullptr;   // set up from the request; nullptr: the default printer
  ExternalWriters writers;
  QByteArray titleRtf, endRtf;   // TitleRTF, EndRTF
  // The title and end texts as read once by the RTF reader (a report is
  // prepared twice; a broken file is reported once).
  struct ParsedRtf {
    QByteArray source;
    RichDoc doc;
    bool ok = false;
  };
  ParsedRtf titleParsed, endParsed;
  bool matrixMode = false;       // MatrixMode
  bool xmlIsYes = false;         // XMLIsYes
  QString commonEndGostCalc;     // CommonEndGostCalc
  // Messages that go to the operator's terminal (stderr); tests replace it.
  std::function<void(const QString&)> diagnostic;
  void Diagnostic(const QString& text) const;
};

// The source text of the title (which = 0) or end (1) RTF file, trimmed;
// empty when the page is not printed or the file is missing or unreadable
// ("Невозможно открыть файл <name>" goes to the diagnostics). Switches the
// page's dataset on or off. Title and end pages never go to HTML, the
// sheet, ODS or the table writer.
QByteArray LoadTitleEndRTF(PrintSession& s, int which);

// Fills the title and end rich-text objects (Rich1..Rich6, Rich9) of the
// object about to print; other objects are left alone.
void InsertRichText(PrintSession& s, ReportObject& object);

// With simplified printing: a text memo prints white with black frame
// lines and no highlight.
void ApplyMatrixMode(const PrintSession& s, ReportObject& object);

// CR LF and 64 blanks after a text of two or more lines or of more than
// 100 characters, when the sheet export is running; else empty.
QString GetXMLAddOn(const PrintSession& s, const QString& text);

// Shows a received text in `object` through the variable `variable`: the
// memo's own text is expanded when it prints, a variable's value is not, so
// brackets in the text print as received and never pull in another
// variable's value; line breaks are kept.
void ShowThroughVariable(Report& report, ReportObject& object, const char* variable, const QString& text);

// Record count 1 (flag set) or 0; nothing when the dataset is absent.
void SetDataSetOn(Dataset* dataset, bool on);

// "января" .. "декабря": the month of the date in the genitive.
QString GetMonthRusName(const QDate& date);

// CommonEndGostCalc := the non-blank property-calculation messages (Windows-1251
// field texts), one line each, in order.
void FillEndGostCalc(PrintSession& s, const std::array<std::string, 3>& propMessages);

// Prepares the working report. A shown request gets a progress window
// (object name "prepareProgress") when preparation takes longer than
// kPrepareProgressDelayMs; a hidden request never shows one.
inline constexpr int kPrepareProgressDelayMs = 500;
PreparedReport PrepareWorkReport(PrintSession& s, QWidget* parent = nullptr);

// Runs `write` (the writing of an export file). For a shown request it runs
// beside the event loop, and the progress window "Подготовка отчета" (object
// name "exportProgress") appears when it takes longer than
// kPrepareProgressDelayMs; a hidden request writes without any window.
bool WriteExport(const PrintSession& s, const std::function<bool()>& write, QWidget* parent = nullptr);

// Prints, previews and exports the working report as the options ask, in
// that order. A failure is reported (a box captioned "Ошибка" naming the file
// for a shown request, the diagnostics for a hidden one) and makes the result
// false; the caller acknowledges the request and exits non-zero.
bool PrintReports(PrintSession& s, QWidget* parent = nullptr);

}  // namespace vestra::report
