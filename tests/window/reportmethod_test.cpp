// A tab's report is that of the results it shows, by the method that
// computed them: the preview hands over that method's request and payload
// (read by the fake printing program); after a method change the tab shows
// nothing and offers no report until it is calculated again; the
// calculation's report is the passport or the protocol as it was computed.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QTabWidget>
#include <QThread>
#include <QTreeView>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/calcreport.h"
#include "common/controlreport.h"
#include "common/printrequest.h"
#include "engine/globals.h"
#include "engine/shellport.h"
#include "engine/shellglobals.h"
#include "shell/core/printhandover.h"
#include "shell/core/windowtexts.h"
#include "shell/window/reportsavedialog.h"
#include "support/chromfixture.h"
#include "support/gasfixture.h"
#include "support/lockfolder.h"
#include "support/runcapture.h"
#include "support/tempfolder.h"
#include "window/windowfixture.h"

using namespace vestra;

namespace {

using Bytes = std::vector<unsigned char>;

#ifdef VESTRA_FAKE_PRINT_PROGRAM
const char* const kFakePrintProgram = VESTRA_FAKE_PRINT_PROGRAM;
#else
const char* const kFakePrintProgram = nullptr;
#endif
#ifdef VESTRA_PRINT_PROGRAM
const char* const kRealPrintProgram = VESTRA_PRINT_PROGRAM;
#else
const char* const kRealPrintProgram = nullptr;
#endif

class ReportMethodTest : public windowtest::WindowTest {
 protected:
  QAction* Action(const char* name) { return form->findChild<QAction*>(QString::fromLatin1(name)); }
  QTabWidget* Pages() { return form->findChild<QTabWidget*>(QStringLiteral("PageControl_Main")); }
  // Two analyses of an associated gas in the chromatogram folder.
  void MakeAnalyses() {
    testsupport::GasChrom chrom;
    chrom.gas = {{"Метан", "55"},  {"Этан", "20"}, {"Пропан", "15"},          {"н-Бутан", "4"},
                 {"2-Метилпропан", "3"}, {"Азот", "2"}, {"Диоксид углерода", "1"}};
    chrom.gasType = 8;
    chrom.mix = "смесь.grd";
    for (const char* t : {"09:30", "10:10"}) {
      chrom.analysed = std::string("13.12.2026 ") + t + ":00";
      const std::string name = std::string("a") + t[1] + t[3] + ".chr";
      ASSERT_FALSE(testsupport::WriteChromFixture(chroms + "/" + name, testsupport::DescribeGasChrom(chrom))
                       .bytes.empty());
    }
  }
  // The settings' OK with a new `method`, the dialog opened on tab `page`.
  void ConfirmMethod(int method, int page) {
    Pages()->setCurrentIndex(page);
    GeneralState->TypeCalc = static_cast<uint8_t>(method);
    CurrentMethod = static_cast<uint8_t>(method);
    form->ApplySettingsLayout(true, false, page);
  }
  // Selects the two analyses on the calculation tab.
  void SelectBoth() {
    auto* list = form->findChild<QTreeView*>(QStringLiteral("ListView_ChromCalc"));
    ASSERT_EQ(list->model()->rowCount(), 2);
    list->selectionModel()->select(QItemSelection(list->model()->index(0, 0), list->model()->index(1, 0)),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  }
  // Waits until the shown printing program took the request and ended.
  bool WaitForHandOver(const char* lastDump = "params.bin") {
    for (int i = 0; i < 200; ++i) {
      WatchPrintProgram();
      TMemoryWorker* w = MainMemoryWorker();
      if (w != nullptr) w->ReadConfig();
      if (w != nullptr && w->Config.ProtocolReady == 0 && w->Config.PrinterDataReady == 0 &&
          std::filesystem::exists(dump_.File(lastDump)))
        return true;
      QThread::msleep(50);
    }
    return false;
  }

  OwnLockFolder lock_;
  TempFolder dump_;
};

}  // namespace

TEST_F(ReportMethodTest, PreviewSendsTheResultsOwnMethodAndNothingAfterAMethodChange) {
  if (kFakePrintProgram == nullptr) GTEST_SKIP() << "the fake printing program is not built";
  ::setenv("VESTRA_FAKE_DUMP", dump_.Folder().c_str(), 1);
  ::setenv("VESTRA_FAKE_PRINT", "ack", 1);
  std::filesystem::create_symlink(kFakePrintProgram, home.File("CorvanixPrintVestra"));
  MakeAnalyses();
  WriteSettings(2);
  Start();
  SelectBoth();
  ASSERT_TRUE(Action("BCalc")->isEnabled());
  form->BCalcClick();
  ASSERT_GT(CalcReportStream.Size(), sizeof(INFORM_REPORT_CALC)) << Cp1251ToUtf8(LastErrorText);
  const Bytes computed(CalcReportStream.Memory(), CalcReportStream.Memory() + CalcReportStream.Size());
  ASSERT_EQ(computed[20], 2);
  ASSERT_TRUE(Action("BPreView")->isEnabled());
  form->BPreViewClick();
  ASSERT_TRUE(WaitForHandOver());

  const Bytes request = ReadBytes(dump_.File("request.bin"));
  ASSERT_EQ(request.size(), sizeof(INFORM_PRINT_REQUEST));
  EXPECT_EQ(request[1], 2);
  int32_t count = 0;
  std::memcpy(&count, computed.data() + 1959, sizeof count);
  ASSERT_GT(count, 0);
  // Method 2's layout: its 286-byte block, then lines of 177 + 15 bytes.
  EXPECT_EQ(ReadBytes(dump_.File("calc59.bin")), Bytes(computed.begin() + 5684, computed.begin() + 5684 + 286));
  Bytes lines, lines59;
  for (int32_t i = 0; i < count; ++i) {
    const auto at = computed.begin() + 5684 + 286 + 192 * i;
    lines.insert(lines.end(), at, at + 177);
    lines59.insert(lines59.end(), at + 177, at + 192);
  }
  EXPECT_EQ(ReadBytes(dump_.File("lines.bin")), lines);
  EXPECT_EQ(ReadBytes(dump_.File("lines59.bin")), lines59);
  const auto params = computed.begin() + 5684 + 286 + 192 * count;
  EXPECT_EQ(ReadBytes(dump_.File("params.bin")), Bytes(params, params + 1832));

  // Another tab shown; the settings' OK with method 0; back to the
  // calculation tab: method 2's result is gone and nothing is offered.
  ConfirmMethod(0, kTabGrad);
  Pages()->setCurrentIndex(kTabCalc);
  EXPECT_TRUE(form->ResultModel(ResultList::Comp).Items().empty());
  EXPECT_FALSE(Action("BPreView")->isEnabled());
  EXPECT_FALSE(Action("BSaveAs")->isEnabled());

  // Calculated by method 0, its own request and layout go out.
  for (const auto& e : std::filesystem::directory_iterator(dump_.Folder())) std::filesystem::remove(e.path());
  SelectBoth();
  form->BCalcClick();
  ASSERT_TRUE(form->ResultShown(kTabCalc)) << Cp1251ToUtf8(LastErrorText);
  ASSERT_TRUE(Action("BPreView")->isEnabled());
  form->BPreViewClick();
  ASSERT_TRUE(WaitForHandOver());
  const Bytes again = ReadBytes(dump_.File("request.bin"));
  ASSERT_EQ(again.size(), sizeof(INFORM_PRINT_REQUEST));
  EXPECT_EQ(again[1], 0);
  EXPECT_FALSE(std::filesystem::exists(dump_.File("calc59.bin")));
  ::unsetenv("VESTRA_FAKE_DUMP");
  ::unsetenv("VESTRA_FAKE_PRINT");
}

// The control tab reports the control it ran: an acceptability control by
// method 0 hands over that control with its header (fake printing program)
// and is saved as that control (real printing program). The settings then
// changed to method 4 (whose control on that tab is the first calibration
// control) from another tab: the tab is emptied, under the first
// calibration's headings, and offers no report.
TEST_F(ReportMethodTest, ControlTabReportsTheControlItRanAndNothingAfterAMethodChange) {
  if (kFakePrintProgram == nullptr || kRealPrintProgram == nullptr) GTEST_SKIP() << "the printing programs are not built";
  ::setenv("VESTRA_FAKE_DUMP", dump_.Folder().c_str(), 1);
  ::setenv("VESTRA_FAKE_PRINT", "ack", 1);
  const std::string program = home.File("CorvanixPrintVestra");
  std::filesystem::create_symlink(kFakePrintProgram, program);
  MakeAnalyses();
  WriteSettings(0);
  Start();
  Pages()->setCurrentIndex(kTabControl);
  QTreeView* list = form->ChromView(kTabControl);
  ASSERT_EQ(list->model()->rowCount(), 2);
  list->selectionModel()->select(QItemSelection(list->model()->index(0, 0), list->model()->index(1, 0)),
                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  form->BCalcClick();
  ASSERT_TRUE(form->ResultShown(kTabControl)) << Cp1251ToUtf8(LastErrorText);
  ASSERT_GT(ControlReportStream.Size(), sizeof(INFORM_REPORT_CONTROL));
  const Bytes header(ControlReportStream.Memory(), ControlReportStream.Memory() + sizeof(INFORM_REPORT_CONTROL));
  ASSERT_TRUE(Action("BPreView")->isEnabled());
  form->BPreViewClick();
  ASSERT_TRUE(WaitForHandOver("header.bin"));
  const Bytes request = ReadBytes(dump_.File("request.bin"));
  ASSERT_EQ(request.size(), sizeof(INFORM_PRINT_REQUEST));
  EXPECT_EQ(request[1], 0);
  EXPECT_EQ(request[2], static_cast<unsigned char>(TReportKind::rk_CONTROL));
  EXPECT_EQ(ReadBytes(dump_.File("header.bin")), header);
  ::unsetenv("VESTRA_FAKE_DUMP");
  ::unsetenv("VESTRA_FAKE_PRINT");

  // The real printing program writes the report as PDF.
  std::filesystem::remove(program);
  std::filesystem::create_symlink(kRealPrintProgram, program);
  const std::string pdf = dump_.File("control.pdf");
  AnswerNextReportSave(ReportSaveChoice{QString::fromStdString(pdf), 1});
  form->BSaveAsClick();
  for (int i = 0; i < 600 && !std::filesystem::exists(pdf); ++i) {
    WatchPrintProgram();
    QApplication::processEvents();
    QThread::msleep(50);
  }
  std::string text;
  ASSERT_TRUE(testsupport::RunCapture({"pdftotext", "-layout", "-enc", "UTF-8", pdf, "-"}, &text));
  EXPECT_NE(text.find("Контроль приемлимости измерений по МИ 01.11.30"), std::string::npos) << text;
  EXPECT_EQ(text.find("первичной"), std::string::npos) << text;
  EXPECT_EQ(text.find("30.12.1899"), std::string::npos) << text;

  ConfirmMethod(4, kTabCalc);
  Pages()->setCurrentIndex(kTabControl);
  EXPECT_TRUE(form->ResultModel(ResultList::Control).Items().empty());
  EXPECT_FALSE(form->ResultShown(kTabControl));
  EXPECT_TRUE(form->ResultView(ResultList::Control)->model()->headerData(1, Qt::Horizontal).toString().contains(
      QStringLiteral("ГСО-1")));
  EXPECT_FALSE(Action("BPreView")->isEnabled());
  EXPECT_EQ(form->ActiveReportKind(), TReportKind::rk_FIRSTGRAD);
}

// The calculation's report is the passport when the passport was on as it
// was computed, the protocol otherwise; a later change of the passport
// setting, confirmed on another tab (no calculation again), changes neither.
TEST_F(ReportMethodTest, CalculationReportKindFollowsItsResults) {
  struct Case {
    uint8_t computedWith, settingAfter;
    TReportKind kind;
  } cases[] = {{0, 1, TReportKind::rk_CALC}, {1, 0, TReportKind::rk_CALC_PASPORT}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int{c.computedWith});
    form.reset();
    std::filesystem::remove_all(chroms);
    std::filesystem::create_directories(chroms);
    MakeAnalyses();
    WriteSettings(0, [&](SYSSTATE_ALL& r) {
      for (SYSSTATE_CHROM& b : r.Chrom) b.PrintPasport = c.computedWith;
    });
    Start();
    SelectBoth();
    form->BCalcClick();
    ASSERT_TRUE(form->ResultShown(kTabCalc)) << Cp1251ToUtf8(LastErrorText);
    Pages()->setCurrentIndex(kTabGrad);
    CurrentChromState->PrintPasport = c.settingAfter;
    form->ApplySettingsLayout(false, false, kTabGrad);
    Pages()->setCurrentIndex(kTabCalc);
    ASSERT_TRUE(form->ResultShown(kTabCalc));
    EXPECT_EQ(form->ActiveReportKind(), c.kind);
  }
}
