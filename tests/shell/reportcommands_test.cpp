// Rules of the report commands: the report of each tab, which printing is
// journalled, the save dialog's folder and name, and the export name.
#include <gtest/gtest.h>

#include <string>

#include "shell/core/reportcommands.h"

using namespace vestra;

TEST(ReportCommands, ReportKindByTabMethodAndPassport) {
  struct Case {
    int tab, method;
    bool pasport;
    TReportKind kind;
  } cases[] = {
      {0, 1, false, TReportKind::rk_CALC},      {0, 1, true, TReportKind::rk_CALC_PASPORT},
      {0, 7, true, TReportKind::rk_CALC_PASPORT}, {1, 2, true, TReportKind::rk_GRAD},
      {2, 1, false, TReportKind::rk_ACCURACY},  {3, 1, false, TReportKind::rk_CONTROL},
      {3, 2, false, TReportKind::rk_CONTROL},   {3, 3, false, TReportKind::rk_FIRSTGRAD},
      {3, 4, false, TReportKind::rk_FIRSTGRAD}, {3, 5, false, TReportKind::rk_FIRSTGRAD},
      {3, 6, false, TReportKind::rk_CONTROL},   {3, 8, false, TReportKind::rk_CONTROL},
      {4, 9, false, TReportKind::rk_STABGRAD},  {5, 1, true, TReportKind::rk_LIBRARY},
      {5, 9, false, TReportKind::rk_LIBRARY},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ReportKindOfTab(c.tab, c.method, c.pasport), c.kind) << "tab " << c.tab << " method " << c.method;
  EXPECT_FALSE(PrintIsJournalled(TReportKind::rk_LIBRARY));
  for (TReportKind k : {TReportKind::rk_CALC, TReportKind::rk_CALC_PASPORT, TReportKind::rk_GRAD,
                        TReportKind::rk_ACCURACY, TReportKind::rk_CONTROL, TReportKind::rk_FIRSTGRAD,
                        TReportKind::rk_STABGRAD})
    EXPECT_TRUE(PrintIsJournalled(k));
}

// What a tab shows and offers through a run of operations, failures,
// clearings and method changes: its results keep the method that computed
// them; a failure or a clearing leaves nothing to offer.
TEST(ReportCommands, TabResultsFollowWhatTheTabShows) {
  TabResults r;
  for (int tab = 0; tab < 5; ++tab) {
    EXPECT_FALSE(r.ReportOffered(tab));
    EXPECT_EQ(r.LayoutMethod(tab, 7), 7);
  }
  EXPECT_TRUE(r.ReportOffered(5));
  EXPECT_EQ(r.ReportKind(5, 3, false), TReportKind::rk_LIBRARY);
  r.OperationEnded(3, true, 3);  // a first calibration control by method 3
  EXPECT_TRUE(r.Shown(3));
  EXPECT_TRUE(r.ReportOffered(3));
  EXPECT_EQ(r.LayoutMethod(3, 9), 3);
  EXPECT_EQ(r.ReportKind(3, 9, false), TReportKind::rk_FIRSTGRAD);
  // The calculation's report is the passport or the protocol as it was
  // computed, whatever the setting says later.
  r.OperationEnded(0, true, 1, true);
  EXPECT_EQ(r.ReportKind(0, 2, false), TReportKind::rk_CALC_PASPORT);
  r.OperationEnded(0, true, 1, false);
  EXPECT_EQ(r.ReportKind(0, 1, true), TReportKind::rk_CALC);
  r.OperationEnded(0, false, 2);  // a failure after it
  EXPECT_FALSE(r.ReportOffered(0));
  EXPECT_EQ(r.LayoutMethod(0, 2), 2);
  EXPECT_TRUE(r.ReportOffered(3));  // other tabs keep theirs
  r.Cleared(3);
  EXPECT_FALSE(r.ReportOffered(3));
  EXPECT_EQ(r.ReportKind(3, 9, false), TReportKind::rk_CONTROL);
  r.OperationEnded(7, true, 1);  // no such tab: nothing happens
  EXPECT_FALSE(r.ShowsOtherMethod(7, 0));
  r.Cleared(-1);
  EXPECT_FALSE(r.Shown(7));
}

// Which tabs a method change empties: those whose lists an operation by
// another method filled, with its results or its failure's sentence; not a
// tab of the same method, nor one that was emptied since.
TEST(ReportCommands, MethodChangeEmptiesTabsOfAnotherMethod) {
  TabResults r;
  for (int tab = 0; tab < TabResults::kTabs; ++tab) EXPECT_FALSE(r.ShowsOtherMethod(tab, 9)) << tab;
  r.OperationEnded(0, true, 3);   // a calculation by method 3
  r.OperationEnded(1, false, 6);  // a calibration control by 6 that failed
  r.OperationEnded(3, true, 9);   // an acceptability control by 9
  r.OperationEnded(2, true, 3);
  r.Cleared(2);
  EXPECT_TRUE(r.ShowsOtherMethod(0, 9));
  EXPECT_TRUE(r.ShowsOtherMethod(1, 9));
  EXPECT_FALSE(r.ShowsOtherMethod(2, 9));
  EXPECT_FALSE(r.ShowsOtherMethod(3, 9));
  EXPECT_FALSE(r.ShowsOtherMethod(0, 3));
  EXPECT_TRUE(r.ShowsOtherMethod(3, 0));
}

TEST(ReportCommands, ExportNameTakesTheFormatsExtension) {
  struct Case {
    std::string chosen;
    uint8_t format;
    std::string name;
  } cases[] = {
      {"/data/rep", 1, "/data/rep.pdf"},
      {"/data/rep.txt", 3, "/data/rep.rtf"},
      {"/data/rep.a.b", 0, "/data/rep.a.fp3"},
      {"/data/v1.2/rep", 4, "/data/v1.2/rep.xls"},   // a dot in the folder is no extension
      {"/data/v1.2/rep.htm", 5, "/data/v1.2/rep.ods"},
      {"/data/rep.", 2, "/data/rep.htm"},
      {"rep", 6, "rep.xls"},
  };
  for (const auto& c : cases) EXPECT_EQ(ExportNameWithFormat(c.chosen, c.format), c.name) << c.chosen;
}

TEST(ReportCommands, ExportNameLengthCountsWindows1251Bytes) {
  std::string out;
  const std::string stem = "/tmp/";
  // 259 bytes accepted, 260 refused; Cyrillic letters count one byte each.
  const std::string ok = stem + std::string(259 - stem.size() - 4, 'a') + ".pdf";
  ASSERT_EQ(ok.size(), 259u);
  EXPECT_EQ(CheckExportName(ok, out), ExportNameCheck::Ok);
  EXPECT_EQ(out.size(), 259u);
  EXPECT_EQ(CheckExportName(ok + "x", out), ExportNameCheck::TooLong);
  std::string cyr = stem;
  while (cyr.size() < stem.size() + 250) cyr += "ж";  // 125 letters, 250 UTF-8 bytes
  EXPECT_EQ(CheckExportName(cyr + ".pdf", out), ExportNameCheck::Ok);
  EXPECT_EQ(out.size(), stem.size() + 125 + 4);
  EXPECT_EQ(CheckExportName("/tmp/отчёт\xE2\x9C\x93.pdf", out), ExportNameCheck::NotEncodable);  // a check mark
  EXPECT_EQ(CheckExportName("/tmp/\xE6\x97\xA5.pdf", out), ExportNameCheck::NotEncodable);
}

// The folder of the last save while its report is there; a save that wrote
// nothing (its folder gone, or refused) moves no start folder.
TEST(ReportCommands, SaveDialogStartsAtTheLastExportsFolder) {
  const auto written = [](const std::string& f) { return f == "/data/v1.2/rep.pdf" || f == "/rep.pdf"; };
  EXPECT_EQ(SaveDialogFolder("/data/v1.2/rep.pdf", "/opt/v/", 0, written), "/data/v1.2");
  EXPECT_EQ(SaveDialogFolder("/rep.pdf", "/opt/v/", 0, written), "/");
  EXPECT_EQ(SaveDialogFolder("/data/v1.2/failed.pdf", "/opt/v/", 1, written), "/opt/v/Reports_Vestra/Report2");
  EXPECT_EQ(SaveDialogFolder("/gone/rep.pdf", "/opt/v/", 2, written), "/opt/v/Reports_Vestra/Report3");
  EXPECT_EQ(SaveDialogFolder("", "/opt/v/", 0, written), "/opt/v/Reports_Vestra/Report1");
  EXPECT_EQ(SaveDialogFolder("rep.pdf", "/opt/v/", 7, written), "/opt/v/Reports_Vestra/Report8");
  EXPECT_EQ(SaveDialogProposedName("/data/v1.2/rep.x.pdf"), "rep.x");
  EXPECT_EQ(SaveDialogProposedName("/data/v1.2/rep"), "rep");
  EXPECT_EQ(SaveDialogProposedName(""), "");
}
