// A tab's result keeps the method it was computed with: computed by method 2
// on the calculation tab, the settings changed to method 0 while another tab
// is shown, the preview of the calculation tab hands over method 2's request
// and payload (read by the fake printing program).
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

TEST_F(ReportMethodTest, PreviewAfterAMethodChangeSendsTheResultsOwnMethod) {
  if (kFakePrintProgram == nullptr) GTEST_SKIP() << "the fake printing program is not built";
  ::setenv("VESTRA_FAKE_DUMP", dump_.Folder().c_str(), 1);
  ::setenv("VESTRA_FAKE_PRINT", "ack", 1);
  std::filesystem::create_symlink(kFakePrintProgram, home.File("CorvanixPrintVestra"));
  MakeAnalyses();
  WriteSettings(2);
  Start();
  auto* list = form->findChild<QTreeView*>(QStringLiteral("ListView_ChromCalc"));
  ASSERT_EQ(list->model()->rowCount(), 2);
  list->selectionModel()->select(QItemSelection(list->model()->index(0, 0), list->model()->index(1, 0)),
                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  ASSERT_TRUE(Action("BCalc")->isEnabled());
  form->BCalcClick();
  ASSERT_GT(CalcReportStream.Size(), sizeof(INFORM_REPORT_CALC)) << Cp1251ToUtf8(LastErrorText);
  const Bytes computed(CalcReportStream.Memory(), CalcReportStream.Memory() + CalcReportStream.Size());
  ASSERT_EQ(computed[20], 2);

  // Another tab shown; the settings' OK with method 0; back to the result.
  Pages()->setCurrentIndex(kTabGrad);
  GeneralState->TypeCalc = 0;
  CurrentMethod = 0;
  form->ApplySettingsLayout(true, false, kTabGrad);
  Pages()->setCurrentIndex(kTabCalc);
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
  ::unsetenv("VESTRA_FAKE_DUMP");
  ::unsetenv("VESTRA_FAKE_PRINT");
}

// The control tab keeps the report of the control it ran: an acceptability
// control by method 0, then the settings changed to method 4 (whose control
// on that tab is the first calibration control). Preview hands over the
// acceptability control with its header (fake printing program), and the
// saved report (real printing program) is that control, not an empty first
// calibration form.
TEST_F(ReportMethodTest, ControlTabReportsTheControlItRanAfterAMethodChange) {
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

  // The settings' OK from another tab (the tab it is opened on is emptied);
  // the control tab still shows the acceptability control, under its own
  // headings.
  Pages()->setCurrentIndex(kTabCalc);
  GeneralState->TypeCalc = 4;
  CurrentMethod = 4;
  form->ApplySettingsLayout(true, false, kTabCalc);
  Pages()->setCurrentIndex(kTabControl);
  EXPECT_EQ(form->ResultView(ResultList::Control)->model()->headerData(1, Qt::Horizontal).toString(),
            QStringLiteral("Концентрация 1,\nмолярн. %"));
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
}
