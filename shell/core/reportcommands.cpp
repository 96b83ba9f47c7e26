/*
 * Maps the active tab and method to the report that tab hands over, and keeps a per-tab record of
 * whether results are shown and which method produced them. It also builds the save dialog's
 * folder, proposed name and export name from path strings. OperationEnded and Cleared update
 * TabResults, while ReportOffered and ReportKind read it and fall back to the current method and
 * passport setting while a tab shows nothing. All path helpers split at the last '/' through
 * FileNameStart, so '/' is the only separator they recognise.
 */
#include "shell/core/reportcommands.h"

#include "common/cp1251.h"
#include "shell/core/windowtexts.h"

namespace vestra {
namespace {

// Index just past the last '/', or 0 when there is none; "a/b.txt" gives 2 and "/x" gives 1.
std::size_t FileNameStart(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? 0 : slash + 1;
}

}  // namespace

TReportKind ReportKindOfTab(int tab, int method, bool printPasport) {
  switch (tab) {
    case kTabCalc: return printPasport ? TReportKind::rk_CALC_PASPORT : TReportKind::rk_CALC;
    case kTabGrad: return TReportKind::rk_GRAD;
    case kTabAccuracy: return TReportKind::rk_ACCURACY;
    // Methods 3 to 5 turn the control tab into the first-calibration report; method 4 gives
    // rk_FIRSTGRAD and method 6 gives rk_CONTROL.
    case kTabControl: return (method >= 3 && method <= 5) ? TReportKind::rk_FIRSTGRAD : TReportKind::rk_CONTROL;
    case kTabStabGrad: return TReportKind::rk_STABGRAD;
    // Any other tab number, the reference-data tab included, gets the library report.
    default: return TReportKind::rk_LIBRARY;
  }
}

void TabResults::OperationEnded(int tab, bool succeeded, int method, bool pasport) {
  // Tab 5 and out-of-range tabs are ignored, so the reference-data tab keeps no state here.
  if (tab < 0 || tab >= kTabs) return;
  // The method is recorded on failure too, so ShowsOtherMethod still sees the lists as another
  // method's; the passport flag is kept only for a success.
  tabs_[tab] = Tab{succeeded, method, succeeded && pasport};
}

void TabResults::Cleared(int tab) {
  // Tab{} sets method back to -1, which makes ShowsOtherMethod false for every method.
  if (tab >= 0 && tab < kTabs) tabs_[tab] = Tab{};
}

bool TabResults::Shown(int tab) const { return tab >= 0 && tab < kTabs && tabs_[tab].shown; }

bool TabResults::ShowsOtherMethod(int tab, int method) const {
  return tab >= 0 && tab < kTabs && tabs_[tab].method >= 0 && tabs_[tab].method != method;
}

int TabResults::LayoutMethod(int tab, int currentMethod) const {
  return Shown(tab) ? tabs_[tab].method : currentMethod;
}

// Tab 5 is offered without any state; the other tabs are offered only while their results are
// shown.
bool TabResults::ReportOffered(int tab) const { return tab == kTabLibData || Shown(tab); }

TReportKind TabResults::ReportKind(int tab, int currentMethod, bool printPasport) const {
  // A shown tab uses the passport choice and method recorded with its results, so changing the
  // setting later does not change its report.
  const bool pasport = Shown(tab) ? tabs_[tab].pasport : printPasport;
  return ReportKindOfTab(tab, LayoutMethod(tab, currentMethod), pasport);
}

bool PrintIsJournalled(TReportKind kind) { return kind != TReportKind::rk_LIBRARY; }

std::string SaveDialogFolder(const std::string& lastName, const std::string& exeFolder, int chrom,
                             const std::function<bool(const std::string& file)>& reportWritten) {
  if (!lastName.empty()) {
    const std::size_t start = FileNameStart(lastName);
    // The folder is everything before the last slash; "/r.pdf" gives start 1 and an empty
    // substring, which the next line turns into "/".
    std::string folder = start == 0 ? std::string() : lastName.substr(0, start - 1);
    if (start == 1) folder = "/";
    // A bare file name with no folder, or a name for which reportWritten is false, falls back to
    // the default folder; reportWritten is called only once a folder is found.
    if (!folder.empty() && reportWritten(lastName)) return folder;
  }
  // chrom is zero-based, so 0 gives "Report1"; no separator is added, so exeFolder must already
  // end with one.
  return exeFolder + "Reports_Vestra/Report" + std::to_string(chrom + 1);
}

std::string SaveDialogProposedName(const std::string& lastName) {
  // "/d/rep.v1.pdf" gives "rep.v1", since only the last dot is dropped; ".pdf" gives an empty
  // name.
  std::string name = lastName.substr(FileNameStart(lastName));
  const std::size_t dot = name.find_last_of('.');
  if (dot != std::string::npos) name.erase(dot);
  return name;
}

std::string ExportNameWithFormat(const std::string& chosen, uint8_t format) {
  std::string name = chosen;
  const std::size_t start = FileNameStart(name);
  const std::size_t dot = name.find_last_of('.');
  // The dot >= start test ignores dots in folder names: "/a.b/c" becomes "/a.b/c.ext", and
  // "/a/c.old" becomes "/a/c.ext".
  if (dot != std::string::npos && dot >= start) name.erase(dot);
  return name + "." + std::string(ExportFormatExtension(format));
}

ExportNameCheck CheckExportName(const std::string& utf8, std::string& cp1251) {
  // Emptied first, so the output starts empty whatever the caller passed in.
  cp1251.clear();
  if (!Utf8ToCp1251Strict(utf8, cp1251)) return ExportNameCheck::NotEncodable;
  // Length is counted after conversion, and Windows-1251 uses one byte per character, so 259
  // characters pass and 260 are refused.
  if (cp1251.size() > kExportNameMax) return ExportNameCheck::TooLong;
  return ExportNameCheck::Ok;
}

}  // namespace vestra
