// What the window shows and journals when an operation ends: one journal
// line once its outcome is known (done with its verdict, or not done with
// its box's text, written before the box), a control's verdict in the
// status bar (red when the control failed its norms) until the next
// operation or tab change, and no tab keeping another method's results.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QItemSelectionModel>
#include <QMessageBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTreeView>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "common/cp1251.h"
#include "common/fixedtext.h"
#include "desktop/messagebox.h"
#include "engine/globals.h"
#include "engine/shellglobals.h"
#include "printers/printers.h"
#include "shell/core/journal.h"
#include "shell/core/resultlayout.h"
#include "shell/core/windowtexts.h"
#include "tools/chromsim/grdfile.h"
#include "window/boxwatch.h"
#include "window/windowfixture.h"

using namespace vestra;

namespace {

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  const auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

class OperationOutcomeTest : public windowtest::WindowTest {
 protected:
  // The three calibration chromatograms of the demo on its gas mixture, the
  // third with `ethaneArea` as its ethane peak area, and two analyses (their
  // calculation type given by `analysisType`, a header line); `method` (3
  // unless said) with that mixture for the calibration control and none for
  // the quality control.
  void StartWithCalibrations(const std::string& ethaneArea, int method = 3, const std::string& analysisType = "") {
    const std::string mix = home.File("mix.grd");
    std::string error;
    ASSERT_TRUE(chromsim::MakeMixFile(VESTRA_SOURCE_DIR "/demo/mixtures/calibration-mixture.txt", mix, error)) << error;
    const std::string demo = ReadText(VESTRA_SOURCE_DIR "/demo/calibration.txt");
    for (int n = 1; n <= 3; ++n) {
      std::string d = Replace(demo, "dtAnalysis=12.12.2026 16:05:30", "dtAnalysis=12.12.2026 16:0" + std::to_string(n) + ":30");
      d = Replace(d, "szMixFile=/var/lib/vestra/mix/ГСО-ПГС 10531.grd", "szMixFile=" + mix);
      if (n == 3) d = Replace(d, "Этан; 4,98; 174031,6;", "Этан; 4,98; " + ethaneArea + ";");
      testsupport::WriteChromFixture(chroms + "/Градуировка_" + std::to_string(n) + ".chr", d);
    }
    for (int n = 1; n <= 2; ++n) {
      std::string d = ReadText(VESTRA_SOURCE_DIR "/demo/sequence/analysis-" + std::to_string(n) + ".txt");
      if (!analysisType.empty()) d = Replace(d, "bGasType=9", analysisType);
      testsupport::WriteChromFixture(chroms + "/Анализ_" + std::to_string(n) + ".chr", d);
    }
    WriteSettings(method, [&](SYSSTATE_ALL& r) {
      for (SYSSTATE_CHROM& c : r.Chrom) {
        SetFieldText(c.MixFile, W(mix));
        c.MixFileOn = 1;
        SetFieldText(c.ControlFile, "");
      }
    });
    Start();
  }
  // Selects the chromatograms `names` on `tab` and starts its operation.
  void Run(int tab, const std::vector<std::string>& names) {
    pages()->setCurrentIndex(tab);
    QTreeView* view = form->ChromView(tab);
    view->selectionModel()->clearSelection();
    ChromListModel& model = form->ChromModel(tab);
    int found = 0;
    for (int r = 0; r < model.rowCount(); ++r) {
      for (const std::string& n : names) {
        if (model.Item(r).name != n) continue;
        view->selectionModel()->select(model.index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        ++found;
      }
    }
    ASSERT_EQ(found, static_cast<int>(names.size()));
    form->BCalcClick();
  }
  const std::vector<std::string> kCalibrations = {"Градуировка_1.chr", "Градуировка_2.chr", "Градуировка_3.chr"};
  const std::vector<std::string> kAnalyses = {"Анализ_1.chr", "Анализ_2.chr"};
  QTabWidget* pages() { return form->findChild<QTabWidget*>(QStringLiteral("PageControl_Main")); }
  // With VESTRA_SHOT_DIR set, tab `tab` as a picture `name` for the
  // documentation.
  // Without `status` the picture stops above the status bar, which then
  // shows only the fixture's temporary chromatogram folder.
  void Shot(int tab, const char* name, bool status = true) {
    const char* dir = std::getenv("VESTRA_SHOT_DIR");
    if (dir == nullptr) return;
    form->resize(1233, 720);
    form->show();
    pages()->setCurrentIndex(tab);
    QApplication::processEvents();
    QRect area = form->rect();
    if (!status) area.setBottom(form->statusBar()->geometry().top() - 1);
    form->grab(area).save(QString::fromUtf8(dir) + "/" + QString::fromLatin1(name));
  }
  // Whether each of the six report commands (tool bar and menu) is enabled.
  std::vector<bool> ReportCommands() {
    std::vector<bool> out;
    for (const char* name : {"BPreView", "M2FilePreView", "BPrint", "M2FilePrint", "BSaveAs", "M2FileSaveAs"})
      out.push_back(form->findChild<QAction*>(QString::fromLatin1(name))->isEnabled());
    return out;
  }
  // The settings' OK with `method`, opened on tab `page`.
  void ConfirmMethod(int method, int page) {
    GeneralState->TypeCalc = static_cast<uint8_t>(method);
    CurrentMethod = static_cast<uint8_t>(method);
    form->ApplySettingsLayout(true, false, page);
  }
  // Checks that `list` shows its sections with `method`'s captions and widths.
  void ExpectHeadings(ResultList list, int method) {
    SCOPED_TRACE(::testing::Message() << "list " << static_cast<int>(list) << ", method " << method);
    const ResultListLayout& layout = ResultLayout(list, method);
    QTreeView* view = form->ResultView(list);
    ASSERT_EQ(view->model()->columnCount(), layout.sections);
    for (int c = 0; c < layout.sections; ++c) {
      const ResultColumn& col = layout.column[static_cast<std::size_t>(c)];
      EXPECT_EQ(view->model()->headerData(c, Qt::Horizontal).toString().toStdString(), ColumnCaptionText(col)) << c;
      EXPECT_EQ(view->isColumnHidden(c), col.width == 0) << c;
    }
  }
  // The operations' journal lines (their own kind) of those done, and of
  // those not done ("... не выполнен, файлы: ..."); no operation's line goes
  // under another kind.
  std::vector<std::string> Done() const { return Operations(true); }
  std::vector<std::string> Failed() const { return Operations(false); }
  std::vector<std::string> Operations(bool done) const {
    EXPECT_TRUE(Journal(ek_READERROR).empty());
    std::vector<std::string> out;
    for (const windowtest::JournalLine& l : Journal(ek_DONE))
      if ((l.text.rfind("Выполнен ", 0) == 0) == done) out.push_back(l.text);
    return out;
  }
  // Runs the operation of `tab` without answering its box in advance: when
  // the box is up, notes the failures journalled so far, runs `atBox` and
  // closes it. Returns what was journalled while the box was shown
  // (nullopt: no box).
  std::optional<std::vector<std::string>> RunWithBoxOpen(int tab, const std::vector<std::string>& names,
                                                         const std::function<void()>& alsoAtBox = {}) {
    std::optional<std::vector<std::string>> atBox;
    windowtest::WithBoxShown([&] { Run(tab, names); },
                             [&] {
                               atBox = Failed();
                               if (alsoAtBox) alsoAtBox();
                             });
    return atBox;
  }
};

// A calibration control that fails its norms (the third chromatogram's
// ethane area a quarter above the others') shows its verdict in red; a tab
// change or the next operation puts the folder back.
TEST_F(OperationOutcomeTest, FailedControlVerdictInRedUntilTabChangeOrNextOperation) {
  StartWithCalibrations("217539,5");
  const QString folder = QStringLiteral(" Папка: ") + QString::fromStdString(chroms);
  Run(kTabGrad, kCalibrations);
  EXPECT_TRUE(LastMessageBoxes().empty());
  EXPECT_EQ(form->StatusText(), QStringLiteral("Результат контроля градуировки не удовлетворяет требованиям нормативов"));
  EXPECT_TRUE(form->StatusNegative());
  // A control that ran is no failure: journalled as done, with its verdict.
  EXPECT_EQ(Done(), std::vector<std::string>{"Выполнен контроль градуировки, файлы: Градуировка_1.chr, "
                                             "Градуировка_2.chr, Градуировка_3.chr. Результат контроля "
                                             "градуировки не удовлетворяет требованиям нормативов."});
  EXPECT_TRUE(Failed().empty());
  pages()->setCurrentIndex(kTabCalc);
  EXPECT_EQ(form->StatusText(), folder);
  EXPECT_FALSE(form->StatusNegative());
  Run(kTabGrad, kCalibrations);
  EXPECT_TRUE(form->StatusNegative());
  // The next operation (a calculation) clears it.
  Run(kTabCalc, kAnalyses);
  EXPECT_TRUE(LastMessageBoxes().empty());
  EXPECT_EQ(form->StatusText(), folder);
  EXPECT_FALSE(form->StatusNegative());
}

// An operation that fails is journalled once, as not done, with the text of
// its box, and before the box is shown (a window that ends with the box open
// has journalled it); nothing reads "Выполнен". Failures: no verification
// mixture, an analysis of another gas type, a chromatogram that vanished
// after the listing.
TEST_F(OperationOutcomeTest, FailedOperationIsJournalledAsNotDoneBeforeItsBox) {
  struct Case {
    const char* what;
    int tab;
    std::string analysisType;
    const char* vanished;
    const char* line;
  } cases[] = {
      {"no mixture", kTabAccuracy, "", nullptr,
       "Контроль правильности измерений не выполнен, файлы: Анализ_1.chr, Анализ_2.chr. "
       "Не задан файл поверочной газовой смеси"},
      {"gas type", kTabCalc, "bGasType=11", nullptr,
       "Расчет по М-МВИ-268-13 не выполнен, файлы: Анализ_1.chr, Анализ_2.chr. "},
      {"vanished", kTabCalc, "", "Анализ_2.chr", "Расчет по М-МВИ-268-13 не выполнен, файлы: Анализ_1.chr, Анализ_2.chr. "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    form.reset();
    std::filesystem::remove_all(home.Folder() + "Journals_Vestra");
    StartWithCalibrations("174031,6", 3, c.analysisType);
    LastMessageBoxes().clear();
    if (c.vanished != nullptr) std::filesystem::remove(chroms + "/" + c.vanished);
    const auto atBox = RunWithBoxOpen(c.tab, kAnalyses);
    ASSERT_TRUE(atBox.has_value()) << "no box";
    ASSERT_EQ(LastMessageBoxes().size(), 1u);
    const std::string box = LastMessageBoxes()[0].text.toStdString();
    const std::string line = std::string(c.line) + (std::string(c.line).back() == ' ' ? box : "");
    EXPECT_EQ(*atBox, std::vector<std::string>{line});
    EXPECT_EQ(Failed(), std::vector<std::string>{line});
    EXPECT_TRUE(Done().empty());
    EXPECT_FALSE(form->ResultShown(c.tab));
  }
}

// A failed operation's sentence stays in the status bar (not red) once its
// box is closed, whatever the failure: a mixture not chosen, an analysis of
// another gas type.
TEST_F(OperationOutcomeTest, FailedOperationsSentenceStaysInTheStatusBar) {
  const struct {
    int tab;
    const char* analysisType;
    const char* sentence;
  } cases[] = {
      {kTabAccuracy, "", "Не задан файл поверочной газовой смеси"},
      {kTabCalc, "bGasType=11", "Тип расчета метода хроматограммы Анализ_1.chr"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sentence);
    form.reset();
    StartWithCalibrations("174031,6", 3, c.analysisType);
    // A control's red verdict stands before the failure.
    Run(kTabGrad, kCalibrations);
    pages()->setCurrentIndex(c.tab);
    LastMessageBoxes().clear();
    AnswerNextMessageBox(QMessageBox::Ok);
    Run(c.tab, kAnalyses);
    ASSERT_EQ(LastMessageBoxes().size(), 1u);
    const QString box = LastMessageBoxes()[0].text;
    EXPECT_TRUE(box.startsWith(QString::fromUtf8(c.sentence))) << box.toStdString();
    EXPECT_EQ(form->StatusText(), box);
    EXPECT_FALSE(form->StatusNegative());
    Shot(c.tab, c.tab == kTabCalc ? "failed-operation-status-calc.png" : "failed-operation-status-accuracy.png");
  }
}

// An operation that this installation does not carry (the calculation by
// МИ ФР.1.31.2013.14306, calibration control by МИ 268-16) is not done: its
// sentence in a box, in the status bar (no verdict, not red) and across the
// tab's result lists, in the journal after the operation's line; no result
// to report.
TEST_F(OperationOutcomeTest, OperationNotCarriedIsSaidNotDone) {
  struct Case {
    int method;
    int tab;
    std::vector<ResultList> lists;
    const char* sentence;
    const char* operation;
  } cases[] = {
      {7, kTabCalc, {ResultList::Comp, ResultList::ParamGas},
       "Расчет по МИ ФР.1.31.2013.14306 недоступен в данной установке",
       "Расчет по МИ ФР.1.31.2013.14306 не выполнен, файлы: Анализ_1.chr, Анализ_2.chr"},
      {5, kTabGrad, {ResultList::Grad}, "Контроль градуировки по МИ 268-16 недоступен в данной установке",
       "Контроль градуировки не выполнен, файлы: Градуировка_1.chr, Градуировка_2.chr, Градуировка_3.chr"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sentence);
    form.reset();
    std::filesystem::remove_all(home.Folder() + "Journals_Vestra");
    StartWithCalibrations("174031,6", c.method, c.method == 7 ? "bGasType=11" : "");
    LastMessageBoxes().clear();
    const QString sentence = QString::fromUtf8(c.sentence);
    AnswerNextMessageBox(QMessageBox::Ok);
    Run(c.tab, c.tab == kTabCalc ? kAnalyses : kCalibrations);
    ASSERT_EQ(LastMessageBoxes().size(), 1u);
    EXPECT_EQ(LastMessageBoxes()[0].text, sentence);
    EXPECT_EQ(form->StatusText(), sentence);
    EXPECT_FALSE(form->StatusNegative());
    for (const ResultList list : c.lists) {
      EXPECT_EQ(form->ResultModel(list).Items(), std::vector<std::string>{W(c.sentence)});
      EXPECT_TRUE(form->ResultView(list)->isFirstColumnSpanned(0, {}));
    }
    EXPECT_TRUE(Done().empty());
    EXPECT_EQ(Failed(), std::vector<std::string>{std::string(c.operation) + ". " + c.sentence});
    EXPECT_FALSE(form->ResultShown(c.tab));
    // With VESTRA_SHOT_DIR set, the window as the operator sees it.
    if (const char* dir = std::getenv("VESTRA_SHOT_DIR")) {
      form->resize(1233, 720);
      form->show();
      QApplication::processEvents();
      form->grab().save(QString::fromUtf8(dir) + QStringLiteral("/operation-not-carried-tab%1.png").arg(c.tab));
    }
  }
}

// After a new method is confirmed, no tab keeps what the earlier method
// computed: every such tab is emptied, takes the new method's headings and
// result pages and offers no report, whichever tab the dialog was opened
// on; the tab shown is calculated again where its selection allows.
TEST_F(OperationOutcomeTest, AfterAMethodChangeNoTabKeepsAnotherMethodsResults) {
  StartWithCalibrations("174031,6");
  Run(kTabCalc, kAnalyses);
  ASSERT_TRUE(form->ResultShown(kTabCalc)) << Cp1251ToUtf8(LastErrorText);
  Run(kTabGrad, kCalibrations);
  ASSERT_TRUE(form->ResultShown(kTabGrad)) << Cp1251ToUtf8(LastErrorText);
  ASSERT_FALSE(form->ResultModel(ResultList::Comp).Items().empty());
  ASSERT_FALSE(form->ResultModel(ResultList::Grad).Items().empty());
  auto* calcPages = form->findChild<QTabWidget*>(QStringLiteral("PageControl_Calc"));

  // Method 9, the dialog opened on the quality tab: the calculation and the
  // calibration control of method 3 are gone, under method 9's headings.
  ConfirmMethod(9, kTabAccuracy);
  for (ResultList list : {ResultList::Comp, ResultList::ParamGas, ResultList::Grad}) {
    EXPECT_TRUE(form->ResultModel(list).Items().empty()) << static_cast<int>(list);
    ExpectHeadings(list, 9);
  }
  EXPECT_FALSE(calcPages->isTabVisible(1));
  Shot(kTabGrad, "main-window-method-changed-calibration.png", false);
  Shot(kTabCalc, "main-window-method-changed-calculation.png", false);
  for (int tab : {kTabCalc, kTabGrad, kTabAccuracy}) {
    pages()->setCurrentIndex(tab);
    EXPECT_FALSE(form->ResultShown(tab)) << tab;
    EXPECT_EQ(ReportCommands(), std::vector<bool>(6, false)) << tab;
  }

  // Back to method 3, a calibration control again; method 0 confirmed from
  // the calculation tab empties the calibration tab as well.
  ConfirmMethod(3, kTabCalc);
  Run(kTabGrad, kCalibrations);
  ASSERT_TRUE(form->ResultShown(kTabGrad)) << Cp1251ToUtf8(LastErrorText);
  ConfirmMethod(0, kTabCalc);
  EXPECT_TRUE(form->ResultModel(ResultList::Grad).Items().empty());
  EXPECT_FALSE(form->ResultShown(kTabGrad));
  ExpectHeadings(ResultList::Grad, 0);
  pages()->setCurrentIndex(kTabGrad);
  EXPECT_EQ(ReportCommands(), std::vector<bool>(6, false));
  Shot(kTabGrad, "main-window-method-changed-cleared.png", false);
}

// The sentence of an operation that this installation does not carry
// (method 7's calculation) does not stay under the next method's caption.
TEST_F(OperationOutcomeTest, MethodChangeEmptiesTheSentenceOfANotCarriedOperation) {
  StartWithCalibrations("174031,6", 7, "bGasType=11");
  AnswerNextMessageBox(QMessageBox::Ok);
  Run(kTabCalc, kAnalyses);
  ASSERT_EQ(form->ResultModel(ResultList::Comp).Items().size(), 1u);  // the not-carried sentence
  ConfirmMethod(8, kTabGrad);
  EXPECT_TRUE(form->ResultModel(ResultList::Comp).Items().empty());
  EXPECT_TRUE(form->ResultModel(ResultList::ParamGas).Items().empty());
}

// Under М-МВИ-268-13 the start does not list the stability tab: shown for
// the first time it is empty, and "Обновить" lists it with the others.
TEST_F(OperationOutcomeTest, StabilityTabOfAnotherMethodIsListedByTheRefresh) {
  StartWithCalibrations("174031,6");
  pages()->setCurrentIndex(kTabStabGrad);
  EXPECT_EQ(form->ChromModel(kTabStabGrad).rowCount(), 0);
  form->BReviewClick();
  EXPECT_EQ(form->ChromModel(kTabStabGrad).rowCount(), 2) << "the two analyses";
}

// A failed operation (a damaged chromatogram selected with good ones) leaves
// its tab empty and offers no report: the earlier operation's report can no
// longer be previewed, printed or saved as if it were this one's, neither
// while its box is up over the emptied tab nor after.
TEST_F(OperationOutcomeTest, FailedOperationLeavesNoEarlierReportOnItsTab) {
  SetSystemPrinterSource([] { return std::vector<SystemPrinter>{{"lab", true, "iso_a4_210x297mm", 3, "one-sided", 1}}; });
  StartWithCalibrations("174031,6");
  // Chromatograms cut short after their header: listed, unreadable.
  for (const char* from : {"Анализ_2", "Градуировка_3"}) {
    const std::string damaged = chroms + "/" + from + "_испорчена.chr";
    std::filesystem::copy_file(chroms + "/" + from + ".chr", damaged);
    std::filesystem::resize_file(damaged, std::filesystem::file_size(damaged) / 2);
  }
  form->BReviewClick();
  struct Case {
    int tab;
    std::vector<std::string> good, bad;
  } cases[] = {
      {kTabCalc, kAnalyses, {"Анализ_1.chr", "Анализ_2_испорчена.chr"}},
      {kTabGrad, kCalibrations, {"Градуировка_1.chr", "Градуировка_2.chr", "Градуировка_3_испорчена.chr"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tab);
    Run(c.tab, c.good);
    ASSERT_TRUE(form->ResultShown(c.tab)) << Cp1251ToUtf8(LastErrorText);
    EXPECT_EQ(ReportCommands(), std::vector<bool>(6, true));
    std::vector<bool> commandsAtBox;
    std::size_t rowsAtBox = 0;
    ASSERT_TRUE(RunWithBoxOpen(c.tab, c.bad, [&] {
      commandsAtBox = ReportCommands();
      rowsAtBox = form->ResultModel(c.tab == kTabGrad ? ResultList::Grad : ResultList::Comp).Items().size();
      // VESTRA_KEEP_SHOTS=<folder> keeps a picture of the window under the box.
      if (const char* keep = std::getenv("VESTRA_KEEP_SHOTS"))
        form->grab().save(QString::fromLocal8Bit(keep) + QStringLiteral("/failed-operation-tab-%1.png").arg(c.tab));
    }).has_value());
    EXPECT_EQ(rowsAtBox, 0u) << "the tab is emptied before the box";
    EXPECT_EQ(commandsAtBox, std::vector<bool>(6, false)) << "no report offered while the box is up";
    EXPECT_FALSE(LastMessageBoxes().empty());
    LastMessageBoxes().clear();
    EXPECT_FALSE(form->ResultShown(c.tab));
    EXPECT_EQ(ReportCommands(), std::vector<bool>(6, false));
    for (ResultList list : {ResultList::Comp, ResultList::ParamGas, ResultList::Grad})
      if (c.tab == kTabGrad ? list == ResultList::Grad : list != ResultList::Grad) {
        EXPECT_TRUE(form->ResultModel(list).Items().empty()) << static_cast<int>(list);
      }
    // Back on the tab later: still nothing offered.
    pages()->setCurrentIndex(kTabLibData);
    pages()->setCurrentIndex(c.tab);
    EXPECT_EQ(ReportCommands(), std::vector<bool>(6, false));
  }
  SetSystemPrinterSource(nullptr);
}

}  // namespace
