// The method designations and the findings sentences built on them.
#include <string>

#include <gtest/gtest.h>

#include "common/controlreport.h"
#include "common/methodtexts.h"

namespace vestra {
namespace {

TEST(MethodTexts, DesignationsAndNoDataSentencesOfEveryCode) {
  const char* const designations[kMethodCount] = {
      "МИ 01.11.30",  "МИ 01.11.36", "Р Газпром 5.9-2010",    "М-МВИ-268-13", "М-МВИ-269-13",
      "МИ 268-16",    "МИ 01.11.63", "МИ ФР.1.31.2013.14306", "МИ 01.11.76",  "МИ ФР.1.31.2013.15152",
  };
  // The titles that sentences carry: the designation, but method 5 hyphenated
  // (the no-data findings of its calculation and controls, its operation titles).
  const char* const titles[kMethodCount] = {
      "МИ 01.11.30",  "МИ 01.11.36", "Р Газпром 5.9-2010",    "М-МВИ-268-13", "М-МВИ-269-13",
      "МИ-268-16",    "МИ 01.11.63", "МИ ФР.1.31.2013.14306", "МИ 01.11.76",  "МИ ФР.1.31.2013.15152",
  };
  for (int m = 0; m < kMethodCount; ++m) {
    SCOPED_TRACE(m);
    const auto method = static_cast<TMethodType>(m);
    EXPECT_EQ(MethodDesignationText(method), designations[m]);
    EXPECT_EQ(MethodTitleText(method), titles[m]);
    EXPECT_EQ(NoDataSentenceText(method), std::string("Нет данных в ") + titles[m] + " для компонентов: ");
  }
  EXPECT_EQ(NoDataSentenceText(TMethodType::mt_268_16), "Нет данных в МИ-268-16 для компонентов: ");
  EXPECT_EQ(MethodDesignationText(static_cast<TMethodType>(kMethodCount)), "");
  EXPECT_EQ(MethodTitleText(static_cast<TMethodType>(kMethodCount)), "");
  EXPECT_EQ(NoDataSentenceText(static_cast<TMethodType>(255)), "");
}

// The control results name their findings with the same sentences as the
// calculations: one text each, not a second copy that could drift.
TEST(MethodTexts, ControlResultsUseTheSameSentences) {
  using M = TMethodType;
  EXPECT_EQ(GradMessageSentence(M::mt_30, 0), NoDataSentenceText(M::mt_30));
  EXPECT_EQ(GradMessageSentence(M::mt_30, 1), kRangeSentence);
  EXPECT_EQ(GradMessageSentence(M::mt_76, 0), NoDataSentenceText(M::mt_76));
  EXPECT_EQ(FirstGradMessageSentence(M::mt_268_13, 1), NoDataSentenceText(M::mt_268_13));
  EXPECT_EQ(StabGradMessageSentence(0), NoDataSentenceText(M::mt_15152));
  EXPECT_EQ(AccuracyMessageSentence(M::mt_30, 3), kRangeSentence);
  EXPECT_EQ(ControlMessageSentence(M::mt_59, 4), NoDataSentenceText(M::mt_59));
}

}  // namespace
}  // namespace vestra
