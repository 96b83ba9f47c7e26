// The verdict a control leaves in its report stream, as the window shows it:
// which stream each tab and method reads, the sentence as written, and
// negative by the report's red flag or by the sentence itself.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "common/controlreport.h"
#include "common/cp1251.h"
#include "common/fixedtext.h"
#include "engine/shellport.h"
#include "shell/core/operationverdict.h"
#include "shell/core/windowtexts.h"

namespace vestra {
namespace {

// Writes a result of the header type of `Result` with `sentence` and `flag`
// into `stream`.
template <typename Result, typename Writer>
std::function<void(const std::string&, uint8_t)> Filler(MemoryStream& stream, Writer write) {
  return [&stream, write](const std::string& sentence, uint8_t flag) {
    Result r;
    SetFieldText(r.header.szResult, W(sentence));
    r.header.bFlag_Correct = flag;
    write(stream, r);
  };
}

void ClearStreams() {
  for (MemoryStream* s : {&GradReportStream, &AccuracyReportStream, &ControlReportStream, &FirstGradReportStream,
                          &StabGradReportStream})
    s->Clear();
}

TEST(ControlVerdictOfTab, ReadsTheTabsStreamAndItsRedFlag) {
  const std::string kNegative = "Результат контроля градуировки не удовлетворяет требованиям нормативов";
  const std::string kPositive = "Результат контроля градуировки удовлетворяет требованиям нормативов";
  const struct {
    const char* what;
    int tab, method;
    std::function<void(const std::string&, uint8_t)> fill;
  } cases[] = {
      {"calibration", kTabGrad, 0, Filler<GradResult>(GradReportStream, WriteGradResult)},
      {"quality", kTabAccuracy, 3, Filler<AccuracyResult>(AccuracyReportStream, WriteAccuracyResult)},
      {"acceptability", kTabControl, 0, Filler<ControlCorrectResult>(ControlReportStream, WriteControlResult)},
      {"first calibration", kTabControl, 4, Filler<FirstGradResult>(FirstGradReportStream, WriteFirstGradResult)},
      {"stability", kTabStabGrad, 9, Filler<StabGradResult>(StabGradReportStream, WriteStabGradResult)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ClearStreams();
    EXPECT_FALSE(ControlVerdictOfTab(c.tab, c.method)) << "an empty stream has no verdict";
    c.fill(kPositive, 0);
    auto v = ControlVerdictOfTab(c.tab, c.method);
    ASSERT_TRUE(v);
    EXPECT_EQ(Cp1251ToUtf8(v->text), kPositive);
    EXPECT_FALSE(v->negative);
    c.fill(kNegative, 1);
    v = ControlVerdictOfTab(c.tab, c.method);
    ASSERT_TRUE(v);
    EXPECT_EQ(Cp1251ToUtf8(v->text), kNegative);
    EXPECT_TRUE(v->negative);
    c.fill(kNegative, 0);  // the sentence alone says it
    EXPECT_TRUE(ControlVerdictOfTab(c.tab, c.method)->negative);
    c.fill("", 1);  // no sentence: nothing to show
    EXPECT_FALSE(ControlVerdictOfTab(c.tab, c.method));
  }
  // No verdict on the calculation tab, nor for method 7's acceptability tab
  // (it has no control); another method's stream is not read.
  ClearStreams();
  Filler<ControlCorrectResult>(ControlReportStream, WriteControlResult)(kNegative, 1);
  EXPECT_FALSE(ControlVerdictOfTab(kTabControl, 7));
  EXPECT_FALSE(ControlVerdictOfTab(kTabControl, 3));
  EXPECT_FALSE(ControlVerdictOfTab(kTabCalc, 0));
  ClearStreams();
}

// The journal line of an operation of the window once its outcome is known:
// done with the verdict that fits it (a calculation's acceptability verdict
// only for two analyses or more, a control's own sentence), not done with
// the reason its box gives.
TEST(OperationJournalLines, DoneWithItsVerdictFailedWithItsReason) {
  ClearStreams();
  const std::string files = W(" A.chr, B.chr");
  const struct {
    int tab, method;
    int32_t state;
    int analyses;
    const char* line;
  } done[] = {
      {kTabCalc, 3, 2, 2,
       "Выполнен расчет по М-МВИ-268-13, файлы: A.chr, B.chr. Результат проверки приемлемости - положительный."},
      {kTabCalc, 0, 1, 3,
       "Выполнен расчет по МИ 01.11.30, файлы: A.chr, B.chr. Результат проверки приемлемости - отрицательный."},
      {kTabCalc, 5, 1, 1, "Выполнен расчет по МИ 268-16, файлы: A.chr, B.chr"},
      {kTabGrad, 0, 2, 3, "Выполнен контроль градуировки, файлы: A.chr, B.chr"},  // no sentence in its stream
  };
  for (const auto& d : done)
    EXPECT_EQ(Cp1251ToUtf8(OperationDoneLine(d.tab, d.method, files, d.state, d.analyses)), d.line);
  Filler<GradResult>(GradReportStream, WriteGradResult)(
      "Результат контроля градуировки не удовлетворяет требованиям нормативов", 1);
  EXPECT_EQ(Cp1251ToUtf8(OperationDoneLine(kTabGrad, 0, files, 1, 3)),
            "Выполнен контроль градуировки, файлы: A.chr, B.chr. Результат контроля градуировки не "
            "удовлетворяет требованиям нормативов.");
  ClearStreams();
  const struct {
    int tab, method;
    const char* reason;
    const char* line;
  } failed[] = {
      {kTabCalc, 7, "Расчет недоступен", "Расчет по МИ ФР.1.31.2013.14306 не выполнен, файлы: A.chr, B.chr. Расчет недоступен"},
      {kTabControl, 4, " Нет файла", "Контроль первичной градуировки не выполнен, файлы: A.chr, B.chr. Нет файла"},
      {kTabStabGrad, 9, "", "Контроль стабильности градуировки не выполнен, файлы: A.chr, B.chr."},
  };
  for (const auto& f : failed)
    EXPECT_EQ(Cp1251ToUtf8(OperationFailedLine(f.tab, f.method, files, W(f.reason))), f.line);
}

}  // namespace
}  // namespace vestra
