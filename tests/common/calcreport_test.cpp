/*
 * Checks the byte layout of a calculation result stream. The stream holds a fixed header, then,
 * for the layout with the chromatogram record, that record. Next comes one line record per
 * component, one or three pairs of param and kcal blocks, and, optionally, a sum record. Sample
 * fills every record with text that shows where it belongs, and WriteCalcResult serialises it into
 * a MemoryStream. The tests then read bytes at written-out offsets, compare the layout helpers
 * with them, read built streams back with ReadCalcResult and expect cut or malformed streams to be
 * refused. One test drives the stepwise writer (BeginCalcStream, WriteCalcLine, WriteCalcParams,
 * header rewrites) on a single stream.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/calcreport.h"
#include "common/cp1251.h"
#include "common/fixedtext.h"
#include "common/reportlimits.h"

using namespace vestra;

namespace {

// Record sizes and stream offsets, written out by hand from the layouts.
constexpr std::size_t kHeader = 5684, kLine = 177, kCalc59 = 286, kLine59 = 15;
// The param block is 22 rows of 61 bytes (four 15-byte cells and a flag), so 1342 bytes. The kcal
// block is 2 leading bytes plus 8 such rows, so 490. One pair therefore takes 1832 bytes, the step
// between pairs in the cases below.
constexpr std::size_t kParam = 1342, kKcal = 490, kSumma = 139;
// Header offsets: the method code byte, the int32 component count, and the first calculation and
// first property messages. The messages sit in 300-byte slots, as the writer test shows with the
// second property message at +300.
constexpr std::size_t kMethodCodeAt = 20, kCountAt = 1959, kCalcMessageAt = 1963, kPropMessageAt = 4681;

// Every field that is set carries the index, so a record read from the wrong place shows the wrong
// index; for i = 2 the texts are comp2, 2,5 and g2.
INFORM_REPORT_CALC_ONECOMP Line(int i) {
  INFORM_REPORT_CALC_ONECOMP line{};
  SetFieldText(line.Calc_szNameComp, "comp" + std::to_string(i));
  SetFieldText(line.Calc_szConc, std::to_string(i) + ",5");
  line.Calc_bFlag_NormDivergence = 1;
  SetFieldText(line.szConcMassGramm, "g" + std::to_string(i));
  return line;
}

// A result with recognisable contents in every record.
CalcResult Sample(TMethodType method, int lines, bool summa) {
  CalcResult r;
  r.header.bMethodCode = static_cast<uint8_t>(method);
  // W gives the Windows-1251 bytes the record stores; the message goes into the second slot.
  SetFieldText(r.header.szCalcMessage[1], W("Мольная доля вне диапазона: Метан"));
  r.header.iIndexH2S = -1;
  // The chromatogram record is filled for every method, but the sizes show it reaches the stream
  // only for mt_59. There the test finds 3 at its first byte and flag 16 at byte 285, the last of
  // its 286.
  r.calc59.bCountChrom = 3;
  r.calc59.bFlag_NormConc_59[16] = 1;
  for (int i = 0; i < lines; ++i) {
    r.lines.push_back(Line(i));
    // Each line also gets an extra line record. It is written only where lines step by 192 bytes,
    // that is, 177 for the line plus 15 for the extra record.
    INFORM_REPORT_CALC_59_ONECOMP third{};
    SetFieldText(third.Calc_szConcBegin3, "t" + std::to_string(i));
    r.lines59.push_back(third);
  }
  for (int p = 0; p < 3; ++p) {
    // All three pairs are filled even for methods that store one; the sizes show only the first is
    // written there. SetParamCellsNoValue sets every cell to " -" first, which is what MolMass
    // cell 1 still holds when read back.
    SetParamCellsNoValue(r.param[p], r.kcal[p]);
    SetFieldText(r.param[p].Rows[static_cast<int>(ParamRow::MolMass)].szValue[0], "P" + std::to_string(p));
    r.param[p].Rows[static_cast<int>(ParamRow::RealWobbeLow)].bFlag = 1;
    SetFieldText(r.kcal[p].Rows[static_cast<int>(KcalRow::RealWobbeLow_KCAL)].szValue[3], "K" + std::to_string(p));
  }
  // The sum record is always filled; for mt_14306 the stream grows by its 139 bytes only when
  // hasSumma is set.
  r.hasSumma = summa;
  r.summa.iNumProbe = 77;
  SetFieldText(r.summa.C3_Summa, "100,0");
  return r;
}

// Reads kNumberCellSize bytes from off as text ending at the first zero byte, so " -" padded with
// zeros comes back as " -".
std::string CellAt(const MemoryStream& s, std::size_t off) {
  return FieldText(reinterpret_cast<const char*>(s.Memory() + off), kNumberCellSize);
}

}  // namespace

// Where every record lands in the stream of each method, checked at offsets
// computed by hand rather than by the layout helpers.
TEST(CalcStream, RecordsAtTheirOffsetsByMethod) {
  // firstLine and lineStep locate each line, param0 is the first param block, size is the whole
  // stream and pairs lists the start of every param/kcal pair.
  struct Case {
    TMethodType method;
    int lines;
    bool summa;
    std::size_t firstLine, lineStep, param0, size;
    std::vector<std::size_t> pairs;
  };
  // For mt_59 with 3 lines, the 286-byte chromatogram record moves the first line to 5684 + 286 =
  // 5970, and each line takes 177 + 15 = 192. The pair then starts at 5970 + 576 = 6546. mt_14306
  // with 2 lines puts its three pairs at 6038, 7870 and 9702, and its sums add 139 bytes.
  const Case cases[] = {
      {TMethodType::mt_30, 3, false, 5684, 177, 5684 + 177 * 3, 5684 + 177 * 3 + 1832, {6215}},
      {TMethodType::mt_268_13, 0, false, 5684, 177, 5684, 5684 + 1832, {5684}},
      {TMethodType::mt_59, 3, false, 5970, 192, 5970 + 192 * 3, 5970 + 192 * 3 + 1832, {6546}},
      {TMethodType::mt_14306, 2, false, 5684, 177, 6038, 6038 + 3 * 1832, {6038, 7870, 9702}},
      {TMethodType::mt_14306, 2, true, 5684, 177, 6038, 6038 + 3 * 1832 + 139, {6038, 7870, 9702}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("method " + std::to_string(static_cast<int>(c.method)) + (c.summa ? " with sums" : ""));
    MemoryStream s;
    WriteCalcResult(s, Sample(c.method, c.lines, c.summa));
    // ASSERT stops this case on a wrong size, since the offsets read below would then fall outside
    // the stream or on other records.
    ASSERT_EQ(s.Size(), c.size);
    EXPECT_EQ(s.Memory()[kMethodCodeAt], static_cast<uint8_t>(c.method));
    EXPECT_EQ(LoadAt<int32_t>(s.Memory(), kCountAt), c.lines);
    for (int i = 0; i < c.lines; ++i) {
      std::size_t at = c.firstLine + c.lineStep * static_cast<std::size_t>(i);
      // Line record map: name (25 bytes) at 0, concentration cell at 55, divergence flag at 116
      // and mass cell at 162, ending at 177. For mt_59 the extra line follows directly at 177.
      EXPECT_EQ(FieldText(reinterpret_cast<const char*>(s.Memory() + at), 25), "comp" + std::to_string(i));
      EXPECT_EQ(CellAt(s, at + 55), std::to_string(i) + ",5");
      EXPECT_EQ(s.Memory()[at + 116], 1);
      EXPECT_EQ(CellAt(s, at + 162), "g" + std::to_string(i));
      if (c.method == TMethodType::mt_59) {
        EXPECT_EQ(CellAt(s, at + kLine), "t" + std::to_string(i));
      }
    }
    if (c.method == TMethodType::mt_59) {
      EXPECT_EQ(s.Memory()[kHeader], 3);            // bCountChrom
      EXPECT_EQ(s.Memory()[kHeader + 269 + 16], 1);  // bFlag_NormConc_59[16]
    }
    for (std::size_t p = 0; p < c.pairs.size(); ++p) {
      std::size_t at = c.pairs[p];
      EXPECT_EQ(CellAt(s, at), "P" + std::to_string(p));            // MolMass cell 0
      EXPECT_EQ(CellAt(s, at + 15), " -");                          // MolMass cell 1
      // Rows are 61 bytes, so the RealWobbeLow row (index 21) has its flag at 21 * 61 + 60. In the
      // kcal block two leading bytes come first, so cell 3 of row 7 sits at 2 + 7 * 61 + 45.
      EXPECT_EQ(s.Memory()[at + 61 * 21 + 60], 1);                  // RealWobbeLow flag
      EXPECT_EQ(CellAt(s, at + kParam + 2 + 61 * 7 + 45), "K" + std::to_string(p));
    }
    if (c.summa) {
      // The sum record follows the last pair: for 2 lines that is 9702 + 1832 = 11534, with
      // iNumProbe at its start and C3_Summa at 124.
      std::size_t at = c.pairs.back() + kParam + kKcal;
      EXPECT_EQ(LoadAt<int32_t>(s.Memory(), at), 77);
      EXPECT_EQ(CellAt(s, at + 124), "100,0");
    }
  }
}

// The helpers take (method, index), (method, count, pair) and (count): with 4 lines, pair 2 of
// method 7 starts 2 * 1832 after the lines and its sums 3 * 1832 after them. Method 7 stores three
// pairs, method 8 one.
TEST(CalcStream, LayoutHelpersMatchTheRecordOrder) {
  EXPECT_EQ(CalcLineOffset(0, 5), kHeader + kLine * 5);
  EXPECT_EQ(CalcLineOffset(2, 5), kHeader + kCalc59 + (kLine + kLine59) * 5);
  EXPECT_EQ(CalcParamOffset(7, 4, 2), kHeader + kLine * 4 + 2 * (kParam + kKcal));
  EXPECT_EQ(CalcSummaOffset(4), kHeader + kLine * 4 + 3 * (kParam + kKcal));
  EXPECT_EQ(CalcParamPairs(7), 3);
  EXPECT_EQ(CalcParamPairs(8), 1);
  EXPECT_EQ(kSumma, sizeof(INFORM_REPORT_SUMMA));
}

// A method-2 stream assembled byte by byte is read at the right places.
TEST(CalcStream, ReadsAHandBuiltMethod2Stream) {
  // Sized for method 2 with 2 lines and one pair: 5684 + 286 + 2 * 192 + 1832 = 8186 zero bytes,
  // so every text written below ends at a zero.
  std::vector<uint8_t> bytes(kHeader + kCalc59 + 2 * (kLine + kLine59) + kParam + kKcal, 0);
  bytes[kMethodCodeAt] = 2;
  StoreAt<int32_t>(bytes.data(), kCountAt, 2);
  bytes[kHeader] = 3;
  // The name is copied without a terminating zero; the zero-filled vector supplies it.
  std::memcpy(&bytes[kHeader + 1], "/data/c.chr", 11);
  std::memcpy(&bytes[kHeader + kCalc59], "Methane", 7);
  std::memcpy(&bytes[kHeader + kCalc59 + kLine], "1,25", 4);
  std::memcpy(&bytes[kHeader + kCalc59 + kLine + kLine59], "Ethane", 6);
  std::memcpy(&bytes[kHeader + kCalc59 + 2 * (kLine + kLine59)], "36,5", 4);
  // The kcal block starts kKcal bytes before the end, and its second byte is bFlag_Kcal.
  bytes[bytes.size() - kKcal + 1] = 1;  // bFlag_Kcal
  MemoryStream s;
  s.LoadFrom(bytes.data(), bytes.size());
  CalcResult r;
  ASSERT_TRUE(ReadCalcResult(s, r));
  EXPECT_EQ(r.calc59.bCountChrom, 3);
  EXPECT_EQ(FieldText(r.calc59.szNameFileChrom3), "/data/c.chr");
  ASSERT_EQ(r.lines.size(), 2u);
  EXPECT_EQ(FieldText(r.lines[0].Calc_szNameComp), "Methane");
  EXPECT_EQ(FieldText(r.lines59[0].Calc_szConcBegin3), "1,25");
  EXPECT_EQ(FieldText(r.lines[1].Calc_szNameComp), "Ethane");
  EXPECT_EQ(FieldText(r.param[0].Rows[0].szValue[0]), "36,5");
  EXPECT_EQ(r.kcal[0].bFlag_Kcal, 1);
  EXPECT_EQ(r.pairs, 1);
}

// When no bytes follow the third pair, the reader reports no sums and leaves the sum record
// zeroed, hence 0 and an empty C3_Summa.
TEST(CalcStream, Method7ReadsTheSumRecordOnlyWhenBytesRemain) {
  for (bool summa : {false, true}) {
    SCOPED_TRACE(summa ? "with sums" : "without sums");
    MemoryStream s;
    WriteCalcResult(s, Sample(TMethodType::mt_14306, 4, summa));
    CalcResult r;
    ASSERT_TRUE(ReadCalcResult(s, r));
    EXPECT_EQ(r.pairs, 3);
    for (int p = 0; p < 3; ++p) EXPECT_EQ(FieldText(r.param[p].Rows[0].szValue[0]), "P" + std::to_string(p));
    EXPECT_EQ(r.hasSumma, summa);
    int32_t probe = r.summa.iNumProbe;  // a copy: never bind to a packed member
    EXPECT_EQ(probe, summa ? 77 : 0);
    EXPECT_EQ(FieldText(r.summa.C3_Summa), summa ? "100,0" : "");
  }
}

// Reading a written stream and writing the result again must give the same bytes. Each of the four
// methods is tried with five lines and sums set.
TEST(CalcStream, RoundTripKeepsEveryByte) {
  for (TMethodType m : {TMethodType::mt_30, TMethodType::mt_59, TMethodType::mt_14306, TMethodType::mt_15152}) {
    MemoryStream first, second;
    WriteCalcResult(first, Sample(m, 5, true));
    CalcResult r;
    ASSERT_TRUE(ReadCalcResult(first, r)) << static_cast<int>(m);
    WriteCalcResult(second, r);
    ASSERT_EQ(first.Size(), second.Size()) << static_cast<int>(m);
    EXPECT_EQ(std::memcmp(first.Memory(), second.Memory(), first.Size()), 0) << static_cast<int>(m);
  }
}

// The writer's steps: placeholder header, lines (one rewritten in place),
// blocks, a step between that rewrites the header, the final rewrite from
// the header read back.
TEST(CalcStream, WriterProtocolKeepsAnIntermediateHeaderRewrite) {
  MemoryStream s;
  // The arguments are method 2, 2 components and 3 chromatograms. Only the header and the 286-byte
  // chromatogram record are written, with the count and chromatogram count already in place.
  BeginCalcStream(s, 2, 2, 3);
  ASSERT_EQ(s.Size(), kHeader + kCalc59);
  EXPECT_EQ(s.Memory()[kMethodCodeAt], 2);
  EXPECT_EQ(LoadAt<int32_t>(s.Memory(), kCountAt), 2);
  EXPECT_EQ(s.Memory()[kHeader], 3);
  // WriteCalcLine places each line at its layout offset. For method 2 the stream also gains each
  // line's 15-byte extra record, left zero, as the final size and the empty extra text show.
  WriteCalcLine(s, 2, 0, Line(0));
  WriteCalcLine(s, 2, 1, Line(1));
  INFORM_REPORT_CALC_ONECOMP again{};
  ASSERT_TRUE(ReadCalcLine(s, 2, 1, again));
  SetFieldText(again.Calc_szExpandError, "0,02");
  WriteCalcLine(s, 2, 1, again);
  INFORM_REPORT_PARAM param{};
  INFORM_REPORT_PARAM_KCAL kcal{};
  SetParamCellsNoValue(param, kcal);
  // The arguments are method 2, 2 lines and pair 0, so the pair lands after both lines and their
  // extra records.
  WriteCalcParams(s, 2, 2, 0, param, kcal);
  // The property step stores its findings in the header.
  INFORM_REPORT_CALC h{};
  ASSERT_TRUE(ReadCalcHeader(s, h));
  SetFieldText(h.szPropMessage[1], W("Нет данных: Гелий"));
  WriteCalcHeader(s, h);
  // The final step starts from the header read back.
  ASSERT_TRUE(ReadCalcHeader(s, h));
  SetFieldText(h.szCalcMessage[0], W("Нет данных: Аргон"));
  h.bFlag_RangeError = 1;
  WriteCalcHeader(s, h);

  // Header rewrites do not change the size: 5684 + 286 + 2 * 192 + 1832.
  ASSERT_EQ(s.Size(), kHeader + kCalc59 + 2 * (kLine + kLine59) + kParam + kKcal);
  EXPECT_EQ(FieldText(reinterpret_cast<const char*>(s.Memory() + kPropMessageAt + 300), 300), W("Нет данных: Гелий"));
  EXPECT_EQ(FieldText(reinterpret_cast<const char*>(s.Memory() + kCalcMessageAt), 300), W("Нет данных: Аргон"));
  EXPECT_EQ(CellAt(s, kHeader + kCalc59 + (kLine + kLine59) + 70), "0,02");
  CalcResult r;
  ASSERT_TRUE(ReadCalcResult(s, r));
  EXPECT_EQ(r.header.bFlag_RangeError, 1);
  EXPECT_EQ(FieldText(r.lines59[1].Calc_szConcBegin3), "");
}

// Both blocks start as 0x55 bytes, so any byte SetParamCellsNoValue skips would show. All 88 param
// cells (22 rows of 4) and 32 kcal cells (8 rows of 4) must read " -" followed by 13 zeros, with
// every flag zero.
TEST(CalcStream, EveryCellOfBothBlocksReadsNoValue) {
  INFORM_REPORT_PARAM param;
  INFORM_REPORT_PARAM_KCAL kcal;
  std::memset(&param, 0x55, sizeof param);
  std::memset(&kcal, 0x55, sizeof kcal);
  SetParamCellsNoValue(param, kcal);
  int cells = 0;
  for (const auto& row : param.Rows) {
    for (const auto& cell : row.szValue) cells += std::memcmp(cell, " -\0\0\0\0\0\0\0\0\0\0\0\0\0", 15) == 0;
    EXPECT_EQ(row.bFlag, 0);
  }
  for (const auto& row : kcal.Rows) {
    for (const auto& cell : row.szValue) cells += std::memcmp(cell, " -\0\0\0\0\0\0\0\0\0\0\0\0\0", 15) == 0;
    EXPECT_EQ(row.bFlag, 0);
  }
  EXPECT_EQ(cells, 88 + 32);
  EXPECT_EQ(kcal.bReserved, 0);
  EXPECT_EQ(kcal.bFlag_Kcal, 0);
}

// A stream keeps all its lines; a table takes at most 62 of them, and the
// blocks behind the lines are found from the header's count.
TEST(CalcStream, MoreLinesThanATableHolds) {
  MemoryStream s;
  WriteCalcResult(s, Sample(TMethodType::mt_76, 70, false));
  CalcResult r;
  ASSERT_TRUE(ReadCalcResult(s, r));
  EXPECT_EQ(r.lines.size(), 70u);
  EXPECT_EQ(FieldText(r.lines[69].Calc_szNameComp), "comp69");
  EXPECT_EQ(FieldText(r.param[0].Rows[0].szValue[0]), "P0");
  // LinesForTable limits a count to the range 0 to the limit: 70 gives 62, 40 stays 40 and -3
  // gives 0.
  EXPECT_EQ(LinesForTable(r.header.iCountComp, kReportMaxLines), 62);
  EXPECT_EQ(LinesForTable(40, 62), 40);
  EXPECT_EQ(LinesForTable(-3, 62), 0);
}

TEST(CalcStream, RefusesStreamsThatDoNotHoldTheirResult) {
  MemoryStream good;
  WriteCalcResult(good, Sample(TMethodType::mt_59, 3, false));
  // Each cut leaves out a record the result needs. The cuts fall inside the header, right after it
  // (no chromatogram record), before the lines, before the pair, and one byte short of the end.
  const std::size_t boundaries[] = {0, 100, kHeader - 1, kHeader, kHeader + kCalc59,
                                    kHeader + kCalc59 + 3 * 192, good.Size() - 1};
  for (std::size_t cut : boundaries) {
    MemoryStream s;
    s.LoadFrom(good.Memory(), cut);
    CalcResult r;
    EXPECT_FALSE(ReadCalcResult(s, r)) << "cut at " << cut;
  }
  // A complete stream is patched with a bad count (negative, 101 or either int32 extreme) or an
  // unknown method code (10 or 255), and each must be refused.
  struct Bad { int32_t count; uint8_t method; } bad[] = {{-1, 2}, {101, 2}, {INT32_MAX, 2}, {INT32_MIN, 0}, {3, 10}, {3, 255}};
  for (const Bad& b : bad) {
    MemoryStream s;
    s.LoadFrom(good.Memory(), good.Size());
    StoreAt<int32_t>(s.Memory(), kCountAt, b.count);
    s.Memory()[kMethodCodeAt] = b.method;
    CalcResult r;
    EXPECT_FALSE(ReadCalcResult(s, r)) << b.count << " / " << int(b.method);
  }
  // A method-7 stream with only the first pair.
  MemoryStream s7;
  WriteCalcResult(s7, Sample(TMethodType::mt_14306, 1, false));
  MemoryStream cut7;
  // mt_14306 needs all three pairs, so a stream that ends after its first pair is refused rather
  // than read with the other pairs empty.
  cut7.LoadFrom(s7.Memory(), kHeader + kLine + kParam + kKcal);
  CalcResult r;
  EXPECT_FALSE(ReadCalcResult(cut7, r));
}
