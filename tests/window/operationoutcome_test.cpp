// What the window shows and journals when an operation ends: a failed
// operation's box text as a second journal line after the operation's line,
// and a control's verdict in the status bar (red when the control failed its
// norms) until the next operation or tab change.
#include <gtest/gtest.h>

#include <QApplication>
#include <QItemSelectionModel>
#include <QTabWidget>
#include <QTreeView>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/cp1251.h"
#include "common/fixedtext.h"
#include "desktop/messagebox.h"
#include "engine/shellglobals.h"
#include "shell/core/journal.h"
#include "shell/core/windowtexts.h"
#include "tools/chromsim/grdfile.h"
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
  std::vector<std::string> Done() const {
    std::vector<std::string> out;
    for (const windowtest::JournalLine& l : Journal(ek_DONE)) out.push_back(l.text);
    return out;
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
  EXPECT_EQ(Done().size(), 1u);  // a control that ran is no failure
  pages()->setCurrentIndex(kTabCalc);
  EXPECT_EQ(form->StatusText(), folder);
  EXPECT_FALSE(form->StatusNegative());
  Run(kTabGrad, kCalibrations);
  EXPECT_TRUE(form->StatusNegative());
  // The next operation (here one that fails) clears it.
  AnswerNextMessageBox(QMessageBox::Ok);
  Run(kTabAccuracy, kAnalyses);
  EXPECT_EQ(form->StatusText(), folder);
  EXPECT_FALSE(form->StatusNegative());
}

// A failed operation journals its box's text as a second line of the same
// kind after the operation's line.
TEST_F(OperationOutcomeTest, FailedOperationJournalsItsBox) {
  StartWithCalibrations("174031,6");
  AnswerNextMessageBox(QMessageBox::Ok);
  Run(kTabAccuracy, kAnalyses);
  ASSERT_EQ(LastMessageBoxes().size(), 1u);
  EXPECT_EQ(LastMessageBoxes()[0].text, QStringLiteral("Не задан файл поверочной газовой смеси"));
  EXPECT_EQ(Done(), (std::vector<std::string>{"Выполнен контроль правильности измерений, файлы: Анализ_1.chr, Анализ_2.chr",
                                              "Не задан файл поверочной газовой смеси"}));
  EXPECT_FALSE(form->ResultShown(kTabAccuracy));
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
       "Выполнен расчет по МИ ФР.1.31.2013.14306, файлы: Анализ_1.chr, Анализ_2.chr"},
      {5, kTabGrad, {ResultList::Grad}, "Контроль градуировки по МИ 268-16 недоступен в данной установке",
       "Выполнен контроль градуировки, файлы: Градуировка_1.chr, Градуировка_2.chr, Градуировка_3.chr"},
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
    EXPECT_EQ(Done(), (std::vector<std::string>{c.operation, c.sentence}));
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

}  // namespace
