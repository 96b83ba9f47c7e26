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

}  // namespace
}  // namespace vestra
