/*
 * Checks the control report streams: each procedure writes a fixed header followed by one
 * fixed-size line per component. Sizes, counts and flags are checked at written-out offsets. The
 * acceptability report takes its line size from the method code when writing and reading. Readers
 * refuse counts that the stream or the component limit cannot back, and RewriteHeader replaces
 * only the header bytes. The verdict and message functions return fixed UTF-8 sentences that a
 * record stores in Windows-1251.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/controlreport.h"
#include "common/cp1251.h"
#include "common/fixedtext.h"

using namespace vestra;

namespace {

// Copies n raw bytes, zero bytes included, so a field can be compared together with its padding.
std::string BytesAt(const MemoryStream& s, std::size_t off, std::size_t n) {
  return std::string(reinterpret_cast<const char*>(s.Memory()) + off, n);
}

}  // namespace

// Every procedure's stream is header + N lines, each line at the offset the
// layout gives; the bytes are checked at hand-written offsets.
TEST(ControlReport, StreamsPlaceLinesAtFixedOffsets) {
  // Grad layout: 3552-byte header with the int32 count at 1586, then 193-byte lines with the name
  // at 0 and bFlag_GradMolRange at 117.
  GradResult g;
  g.header.bMethodCode = 2;
  g.lines.resize(3);
  SetFieldText(g.lines[2].szNameComp, W("Метан"));
  g.lines[2].bFlag_GradMolRange = 1;
  MemoryStream s;
  WriteGradResult(s, g);
  EXPECT_EQ(s.Size(), 3552u + 3 * 193u);
  EXPECT_EQ(LoadAt<int32_t>(s.Memory(), 1586), 3);
  EXPECT_EQ(BytesAt(s, 3552 + 2 * 193, 5), W("Метан"));
  EXPECT_EQ(s.Memory()[3552 + 2 * 193 + 117], 1);

  FirstGradResult f;
  f.lines.resize(2);
  f.lines[1].bFlag_GradMolRange2 = 1;
  WriteFirstGradResult(s, f);
  // First-grad layout: 5388-byte header and 149-byte lines with bFlag_GradMolRange2 at 88.
  EXPECT_EQ(s.Size(), 5388u + 2 * 149u);
  EXPECT_EQ(s.Memory()[5388 + 149 + 88], 1);

  StabGradResult st;
  st.lines.resize(4);
  st.lines[3].bFlag_RelRange = 1;
  WriteStabGradResult(s, st);
  // The stream is reused, and its size follows only the latest result. It went from 3552 + 579 to
  // 5388 + 298 and now drops to 2116 + 344, so each write replaces the contents. Stability lines
  // are 86 bytes with bFlag_RelRange last.
  EXPECT_EQ(s.Size(), 2116u + 4 * 86u);
  EXPECT_EQ(s.Memory()[2116 + 3 * 86 + 85], 1);

  AccuracyResult a;
  a.lines.resize(2);
  a.lines[1].bFlag_NormDivergence = 1;
  WriteAccuracyResult(s, a);
  // Accuracy layout: 3329-byte header with the int32 count at 2219, then 118-byte lines ending
  // with bFlag_NormDivergence.
  EXPECT_EQ(s.Size(), 3329u + 2 * 118u);
  EXPECT_EQ(LoadAt<int32_t>(s.Memory(), 2219), 2);
  EXPECT_EQ(s.Memory()[3329 + 118 + 117], 1);
}

// The acceptability line size follows the method code: 150 bytes for
// method 8, 103 otherwise. Reading with the wrong size would misread line 2.
TEST(ControlReport, AcceptabilityLineSizeFollowsMethod) {
  // Method 8 keeps its lines in lines76 at 150 bytes each; every other code uses lines at 103
  // bytes. Both end with their divergence flag.
  struct Case { uint8_t method; std::size_t line; };
  for (Case c : {Case{8, 150}, Case{0, 103}, Case{2, 103}, Case{9, 103}}) {
    SCOPED_TRACE(static_cast<int>(c.method));
    ControlCorrectResult r;
    r.header.bMethodCode = c.method;
    if (c.method == 8) {
      r.lines76.resize(3);
      SetFieldText(r.lines76[2].szNameComp, "N2");
      r.lines76[2].bFlag_ControlNormDivergence = 1;
    } else {
      r.lines.resize(3);
      SetFieldText(r.lines[2].szNameComp, "N2");
      r.lines[2].bFlag_NormDivergence = 1;
    }
    MemoryStream s;
    WriteControlResult(s, r);
    EXPECT_EQ(s.Size(), 3068u + 3 * c.line);
    EXPECT_EQ(ControlLineOffset(c.method, 2), 3068u + 2 * c.line);
    EXPECT_EQ(BytesAt(s, 3068 + 2 * c.line, 3), std::string("N2\0", 3));
    EXPECT_EQ(s.Memory()[3068 + 3 * c.line - 1], 1);  // last byte of line 2 is its last flag

    ControlCorrectResult back;
    // The reader picks the vector from the header's method code and leaves the other one empty.
    ASSERT_TRUE(ReadControlResult(s, back));
    if (c.method == 8) {
      ASSERT_EQ(back.lines76.size(), 3u);
      EXPECT_TRUE(back.lines.empty());
      EXPECT_EQ(FieldText(back.lines76[2].szNameComp), "N2");
    } else {
      ASSERT_EQ(back.lines.size(), 3u);
      EXPECT_TRUE(back.lines76.empty());
      EXPECT_EQ(FieldText(back.lines[2].szNameComp), "N2");
    }
  }
}

// A reader never trusts a line count that the stream cannot hold or that lies
// outside the component limit.
TEST(ControlReport, ReaderRefusesBadCounts) {
  struct Case { int32_t count; std::size_t lines_present; bool ok; };
  // Each case writes a header with the given count and lines_present zeroed lines. A count beyond
  // the lines present, a negative one or one above 100 is refused, while 0 and 100 are read.
  for (Case c : {Case{2, 2, true}, Case{0, 0, true}, Case{3, 2, false}, Case{-1, 0, false},
                 Case{101, 101, false}, Case{100, 100, true}}) {
    SCOPED_TRACE(c.count);
    INFORM_REPORT_STABGRAD h{};
    h.iCountComp = c.count;
    MemoryStream s;
    s.WriteRecord(h);
    INFORM_REPORT_STABGRAD_ONECOMP line{};
    for (std::size_t i = 0; i < c.lines_present; ++i) s.WriteRecord(line);
    StabGradResult r;
    EXPECT_EQ(ReadStabGradResult(s, r), c.ok);
    if (c.ok) {
      EXPECT_EQ(r.lines.size(), static_cast<std::size_t>(c.count));
    }
  }
  MemoryStream tiny;
  tiny.Write("abc", 3);
  GradResult g;
  // Three bytes cannot hold a grad header, so the read fails.
  EXPECT_FALSE(ReadGradResult(tiny, g));
}

// The driver rewrites its completed header in place; the lines stay.
TEST(ControlReport, RewriteHeaderKeepsLines) {
  GradResult g;
  g.lines.resize(2);
  SetFieldText(g.lines[1].szNameComp, "CO2");
  MemoryStream s;
  WriteGradResult(s, g);
  SetFieldText(g.header.szVersionProgram, "1.2.10.0");
  RewriteHeader(s, g.header);
  EXPECT_EQ(s.Size(), 3552u + 2 * 193u);
  EXPECT_EQ(BytesAt(s, 0, 8), "1.2.10.0");
  EXPECT_EQ(BytesAt(s, 3552 + 193, 3), "CO2");
}

// The fixed sentences, letter for letter, including their own spelling.
TEST(ControlReport, FixedSentences) {
  using M = TMethodType;
  struct Case { std::string_view got; std::string_view want; };
  // Sentences are compared character by character, spelling included. A code with no sentence for
  // the method gives an empty text, as for code 3 with mt_59 or code 0 of the accuracy message
  // with mt_15152.
  const Case cases[] = {
      {GradVerdict(false), "Результат контроля градуировки удовлетворяет требованиям нормативов"},
      {GradVerdict(true), "Результат контроля градуировки не удовлетворяет требованиям нормативов"},
      {FirstGradVerdict(true),
       "Результат контроля первичной градуировки не удовлетворяет требованиям нормативов"},
      {StabGradVerdict(false),
       "Результат контроля стабильности градуировки удовлетворяет требованиям нормативов"},
      {AccuracyVerdict(M::mt_268_13, false),
       "Результат контроля правильности измерений удовлетворяет требованиям нормативов"},
      {AccuracyVerdict(M::mt_15152, true),
       "Результат контроля правильности измерений не удовлетворяет требованиям нормативов"},
      {AccuracyVerdict(M::mt_59, true),
       "Результат контроля качества измерений не удовлетворяет требованиям нормативов"},
      {ControlVerdict(true),
       "Результат контроля приемлимости измерений не удовлетворяет требованиям нормативов"},
      {GradMessageSentence(M::mt_36, 0), "Нет данных в МИ 01.11.36 для компонентов: "},
      {GradMessageSentence(M::mt_59, 1), "Не соответствуют диапазону молярной доли компоненты ГСО: "},
      {GradMessageSentence(M::mt_59, 3), ""},
      {GradMessageSentence(M::mt_30, 3),
       "Количество градуировочных точек не равно пяти для компонентов: "},
      {GradMessageSentence(M::mt_269_13, 3),
       "Количество градуировочных точек не равно десяти для компонентов: "},
      {GradMessageSentence(M::mt_30, 4), ""},
      {GradMessageSentence(M::mt_268_13, 4),
       "Контроль градуировочной характеристики не проводился для компонентов: "},
      {GradMessageSentence(M::mt_76, 2), ""},
      {GradMessageSentence(M::mt_15152, 0),
       "Не соответствуют диапазону градуировки молярной доли компоненты ГСО: "},
      {GradMessageSentence(M::mt_15152, 1), "Нет данных в МИ ФР.1.31.2013.15152 для компонентов: "},
      {FirstGradMessageSentence(M::mt_269_13, 1), "Нет данных в М-МВИ-269-13 для компонентов: "},
      {FirstGradMessageSentence(M::mt_268_13, 2),
       "Количество градуировочных хроматограмм ГСО не равно 5 для компонентов: "},
      {StabGradMessageSentence(2), "Количество градуировочных точек не равно трем для компонентов: "},
      {AccuracyMessageSentence(M::mt_30, 0),
       "Расхождение между концентациями измерения превышает предел воспроизводимости для "
       "компонентов: "},
      {AccuracyMessageSentence(M::mt_15152, 0), ""},
      {AccuracyMessageSentence(M::mt_268_13, 2),
       "Контроль правильности измерений не проводился для компонентов: "},
      {AccuracyMessageSentence(M::mt_59, 4), "Нет данных в Р Газпром 5.9-2010  для компонентов: "},
      {AccuracyMessageSentence(M::mt_15152, 4), "Нет данных в МИ ФР.1.31.2013.15152 компонентов: "},
      {ControlMessageSentence(M::mt_59, 0), ""},
      {ControlMessageSentence(M::mt_59, 4), "Нет данных в Р Газпром 5.9-2010 для компонентов: "},
      {ControlMessageSentence(M::mt_76, 2),
       "Количество градуировочных хроматограмм не равно трем для компонентов: "},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);

  // Stored in a record the sentence is Windows-1251 and fits its field.
  INFORM_REPORT_CONTROL h{};
  // Stored through W the verdict is Windows-1251, and Cp1251ToUtf8 must give the original text
  // back.
  SetFieldText(h.szResult, W(ControlVerdict(true)));
  EXPECT_EQ(Cp1251ToUtf8(FieldText(h.szResult)), ControlVerdict(true));
  // The longest verdicts in Windows-1251 must be strictly shorter than szResult, so at least one
  // byte remains after the text.
  EXPECT_LT(W(FirstGradVerdict(true)).size(), sizeof(h.szResult));
  EXPECT_LT(W(StabGradVerdict(true)).size(), sizeof(h.szResult));
}
