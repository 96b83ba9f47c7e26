// Rules of the main window's report commands, free of Qt: which report the
// active tab hands over, which printing is journalled, and the save
// dialog's folder, proposed name and the name of the written export.
#pragma once

#include <functional>
#include <string>

#include "common/printrequest.h"

namespace vestra {

// The report of the active tab (0..4 chromatogram tabs, 5 reference data).
// The calculation tab gives the passport report when the instrument prints
// passports; the acceptability tab is the first calibration for methods 3
// to 5.
TReportKind ReportKindOfTab(int tab, int method, bool printPasport);

// What each chromatogram tab shows: the results of its last operation, with
// the method that computed them (and, on the calculation tab, whether its
// report is the quality passport), or nothing. A tab that shows nothing
// takes the method in force and offers no report. A method change empties
// every tab whose lists another method filled (ShowsOtherMethod), so no tab
// keeps numbers, headings or a report of a method no longer in force.
class TabResults {
 public:
  static constexpr int kTabs = 5;
  // An operation of `tab` by `method` ended: a success shows its results,
  // whose report is the passport when `pasport` (calculation tab); a failure
  // leaves the tab empty (its lists are cleared, or hold the failure's
  // sentence), so that no earlier result is offered in its place.
  void OperationEnded(int tab, bool succeeded, int method, bool pasport = false);
  // The tab's result lists were emptied.
  void Cleared(int tab);
  bool Shown(int tab) const;
  // Whether the tab's lists hold what an operation by a method other than
  // `method` left there (its results or its failure's sentence).
  bool ShowsOtherMethod(int tab, int method) const;
  // The method whose layout the tab's result lists take.
  int LayoutMethod(int tab, int currentMethod) const;
  // Whether the report commands are offered on `tab` (0..4 chromatogram
  // tabs, 5 reference data, which always has its report).
  bool ReportOffered(int tab) const;
  // The report the tab hands over: on the calculation tab the passport or
  // the protocol as its results were computed, `printPasport` (the setting
  // now) only while it shows nothing.
  TReportKind ReportKind(int tab, int currentMethod, bool printPasport) const;

 private:
  struct Tab {
    bool shown = false;
    int method = -1;  // the method of the last operation; -1 after a clearing
    bool pasport = false;
  };
  Tab tabs_[kTabs];
};

// Printing the reference data is not journalled; every other report is.
bool PrintIsJournalled(TReportKind kind);

// The longest export name, in Windows-1251 bytes.
constexpr std::size_t kExportNameMax = 259;

// The save dialog's starting folder (UTF-8, no trailing "/"): the folder of
// the last export name while the report of that name is there
// (`reportWritten`: a save that failed wrote none, and its folder may refuse
// the next one too), else the instrument's report folder
// ExeFolder + "Reports_Vestra/Report<chrom+1>".
std::string SaveDialogFolder(const std::string& lastName, const std::string& exeFolder, int chrom,
                             const std::function<bool(const std::string& file)>& reportWritten);
// The proposed file name: the last export name's file-name part without
// its extension.
std::string SaveDialogProposedName(const std::string& lastName);

// The chosen name with the extension of its file-name part (from the last
// dot) replaced by the format's, or the format's appended when it has none.
// A dot in a folder name is no extension.
std::string ExportNameWithFormat(const std::string& chosen, uint8_t format);

enum class ExportNameCheck { Ok, TooLong, NotEncodable };
// Checks an export name (UTF-8) and gives its Windows-1251 form: names that
// Windows-1251 cannot hold and names of more than 259 bytes are refused.
ExportNameCheck CheckExportName(const std::string& utf8, std::string& cp1251);

}  // namespace vestra
