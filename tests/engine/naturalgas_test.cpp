// The in-program natural-gas calculation, checked through the bytes of its
// output stream at the offsets of the result layout, against an independent
// model of the formulas (naturalgas_model.h).
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "calclib/core/comptable.h"
#include "common/cp1251.h"
#include "common/fixedtext.h"
#include "common/memstream.h"
#include "common/workrecord.h"
#include "calclib/core/gasprops.h"
#include "engine/globals.h"
#include "engine/naturalgas.h"
#include "engine/naturalgas_model.h"
#include "engine/shellglobals.h"

namespace vestra {
namespace {

// ---------------------------------------------------------------------------
// Result layout, as documented: header 5684 bytes, lines of 177 bytes, the
// property block (22 rows of 61 bytes: four 15-byte cells and a flag) and the
// kcal block (two leading bytes and 8 rows).
constexpr std::size_t kHeader = 5684;
// Each analysed component takes one 177-byte line after the header. The property block follows the
// last line.
constexpr std::size_t kLine = 177;
// Bytes of the property block: 22 rows × 61.
constexpr std::size_t kParam = 1342;
// Bytes of the kcal block: 2 + 8·61.
constexpr std::size_t kKcal = 490;

// Offset of a text field inside a line, and its width in bytes.
struct LineField { std::size_t off, width; };
constexpr LineField kName{0, 25}, kBegin1{25, 15}, kBegin2{40, 15}, kConc{55, 15}, kExpand{70, 15},
    kDivergence{86, 15}, kNormDivergence{101, 15}, kConcMol{117, 15}, kConcVol{132, 15}, kConcMas{147, 15};
// One-byte flags placed between the text fields. The concentration flag is 1 for a component out
// of its range.
constexpr std::size_t kFlagNormConc = 85, kFlagNormDivergence = 116;

// Reads a fixed-width text field. A field past the stream's end fails the test and yields
// "<outside>" instead of reading beyond the buffer.
std::string TextAt(const MemoryStream& s, std::size_t off, std::size_t width) {
  EXPECT_LE(off + width, s.Size());
  if (off + width > s.Size()) return "<outside>";
  return FieldText(reinterpret_cast<const char*>(s.Memory()) + off, width);
}
uint8_t ByteAt(const MemoryStream& s, std::size_t off) { return s.Memory()[off]; }
// memcpy avoids an unaligned 32-bit read at an arbitrary offset.
int32_t Int32At(const MemoryStream& s, std::size_t off) {
  int32_t v;
  std::memcpy(&v, s.Memory() + off, 4);
  return v;
}

// Message slots are 300-byte texts laid one after another; for example, slot 1 starts at 1963 +
// 300 = 2263.
std::string CalcMessage(const MemoryStream& s, int slot) { return TextAt(s, 1963 + 300 * slot, 300); }
std::string PropMessage(const MemoryStream& s, int slot) { return TextAt(s, 4681 + 300 * slot, 300); }
// Line i starts at 5684 + 177·i.
std::string LineText(const MemoryStream& s, int i, LineField f) { return TextAt(s, kHeader + kLine * i + f.off, f.width); }
uint8_t LineFlag(const MemoryStream& s, int i, std::size_t off) { return ByteAt(s, kHeader + kLine * i + off); }
// Cell c of column row r (0..21 property block, 22..29 kcal block).
std::string CellText(const MemoryStream& s, int n, int r, int c) {
  // n is the number of lines, so the property block begins right after them; with one line it
  // starts at 5684 + 177 = 5861.
  const std::size_t param = kHeader + kLine * n;
  if (r < 22) return TextAt(s, param + 61 * r + 15 * c, 15);
  // Kcal rows skip the property block and its two leading bytes. Row 22, cell 0 with one line is
  // at 5861 + 1342 + 2 = 7205.
  return TextAt(s, param + kParam + 2 + 61 * (r - 22) + 15 * c, 15);
}

// A number text with "," read back, and its decimals.
bool ParseCell(const std::string& t, double& v, int& decimals) {
  std::string s = t;
  const auto comma = s.find(',');
  // decimals counts the digits after the comma: "16,04" gives 2 and "13" gives 0.
  decimals = comma == std::string::npos ? 0 : static_cast<int>(s.size() - comma - 1);
  if (comma != std::string::npos) s[comma] = '.';
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  // The whole text must be a number, so a dash " -" or trailing text fails.
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// The text shows `want` rounded to its own decimals.
void ExpectRounded(const std::string& text, double want, const std::string& what) {
  double v = 0;
  int decimals = 0;
  ASSERT_TRUE(ParseCell(text, v, decimals)) << what << ": \"" << text << "\"";
  // The tolerance is half a unit in the last shown decimal. "4,9" against 4.878 allows 0.05 and
  // differs by 0.022. The small slack absorbs binary rounding.
  const double half = 0.5 * std::pow(10.0, -decimals);
  EXPECT_LE(std::fabs(v - want), half * (1 + 1e-9) + 1e-12 * std::fabs(want))
      << what << ": \"" << text << "\" against " << want;
}

// The text agrees with `want` to at least 6 significant digits.
void ExpectSixDigits(const std::string& text, double want, const std::string& what) {
  double v = 0;
  int decimals = 0;
  ASSERT_TRUE(ParseCell(text, v, decimals)) << what << ": \"" << text << "\"";
  // A relative tolerance of 5e-7 means six significant digits, whatever the number of decimals.
  EXPECT_LE(std::fabs(v - want), 5e-7 * std::fabs(want) + 1e-15) << what << ": \"" << text << "\" against " << want;
}

// ---------------------------------------------------------------------------
// A work record with its reference table and streams.

struct Position {
  const char* name;  // UTF-8
  int entry;
  // Concentration in % per analysis; only as many are used as Input is told.
  double conc[3];
  bool added = false;
  // Used only for appended components.
  double addedUncert[3] = {0, 0, 0};
};

class GasRun {
 public:
  // The component table is loaded into a buffer of its documented size and handed to the work
  // record by pointer. The buffer lives as long as the run.
  GasRun() : table_(kCompTableBytes) {
    LoadLibraryData30DLL(table_.data());
    // The start-up patch of method 5 gives Кислород row 12 of the МИ 268-16 tables.
    auto* entries = reinterpret_cast<TYPE_COMP_PROPERTY*>(table_.data());
    entries[52].Row268_16 = 12;
    work_.CompProperty = entries;
    work_.StreamIn = &in_;
    work_.StreamOut = &out_;
    // Four digits, fire code 3 and metering code 2 select 25 °C combustion and 20 °C metering, the
    // conditions of the pure-methane test.
    work_.NumDigit = 4;
    work_.FireTemp = 3;
    work_.MesurTemp = 2;
    // The error bits are shared state. Clearing them lets each test read bit 0x80 from its own
    // calculation alone.
    CalcErrorBits = 0;
  }

  TYPE_DATA_ALL_DLL& Work() { return work_; }
  const MemoryStream& Out() const { return out_; }

  void Input(const std::vector<Position>& pos, int analyses, int mainIndex = 0) {
    positions_ = pos;
    in_.Clear();
    int own = 0;
    // own counts the chromatogram's own components. Appended ones must come after them, since
    // their uncertainties are stored from index i − own.
    for (const Position& p : pos) own += p.added ? 0 : 1;
    for (std::size_t i = 0; i < pos.size(); ++i) work_.LibIndex[i] = pos[i].entry;
    work_.MainCompIndex = mainIndex;
    // One chromatogram record per analysis, each with the same names and that analysis's
    // concentrations.
    for (int a = 0; a < analyses; ++a) {
      TYPE_DATA_CHROM_DLL rec{};
      rec.CompCount = static_cast<int32_t>(pos.size());
      // AddedCount is the number of appended positions.
      rec.AddedCount = static_cast<int32_t>(pos.size()) - own;
      rec.MethaneIndex = mainIndex;
      for (std::size_t i = 0; i < pos.size(); ++i) {
        SetFieldText(rec.CompName[i], W(pos[i].name));
        rec.Conc[i] = pos[i].conc[a];
        if (pos[i].added) rec.AddedUncert[i - own] = pos[i].addedUncert[a];
      }
      in_.WriteRecord(rec);
    }
  }

  // The output stream collects the header, one line per component, then the property and kcal
  // blocks.
  void Calc(TMethodType method) { CalcNaturalGas(&work_, method); }

 private:
  std::vector<unsigned char> table_;
  MemoryStream in_, out_;
  TYPE_DATA_ALL_DLL work_{};
  std::vector<Position> positions_;
};

// ---------------------------------------------------------------------------
// Pure methane, combustion 25 °C, metering 20 °C: every printed digit.

TEST(NaturalGasCalc, PureMethaneEveryPrintedDigit) {
  GasRun run;
  run.Input({{"Метан", 0, {100, 100}}}, 1);
  run.Calc(TMethodType::mt_269_13);
  const MemoryStream& s = run.Out();
  // One line plus both blocks: 5684 + 177 + 1342 + 490 bytes.
  ASSERT_EQ(s.Size(), kHeader + kLine + kParam + kKcal);
  // Rows 0–11 are M, Z, Hs, Hi, the per-mass and per-volume values, d, rho and the Wobbe indices.
  // Rows 12–21 repeat them with real-gas values, and rows 22–29 are the kcal rows. For example,
  // 890.63 kJ/mol · 0.041571 ≈ 37.02 MJ/m³.
  const char* want[30] = {"16,04",    "0,9981",   "890,63",  "802,60",  "55,52",    "50,03",
                          "37,02",    "33,36",    "0,5539",  "0,6669",  "49,75",    "44,83",
                          "890,63",   "802,60",   "55,52",   "50,03",   "37,09",    "33,43",
                          "0,5548",   "0,6682",   "49,80",   "44,88",   "8843,11",  "7969,06",
                          "11881,77", "10707,37", "8859,96", "7984,24", "11895,28", "10719,55"};
  for (int r = 0; r < 30; ++r) {
    EXPECT_EQ(CellText(s, 1, r, 0), want[r]) << "row " << r;
    // Convergence needs two analyses, and the range finding stops the uncertainty. Cell 3 is not
    // filled here, so every other cell is a dash.
    for (int c = 1; c < 4; ++c) EXPECT_EQ(CellText(s, 1, r, c), " -") << "row " << r << " cell " << c;
  }
  // Above the high limit 99.97 of every range table.
  EXPECT_EQ(PropMessage(s, 0), W("Не соответствуют диапазону молярной доли компоненты ГГП: Метан"));
  EXPECT_EQ(CalcMessage(s, 1), W("Не соответствуют диапазону молярной доли компоненты: Метан"));
  EXPECT_EQ(ByteAt(s, 3163), 1);  // bFlag_RangeError
  // The range finding also raises bit 0x80 of the shared error bits.
  EXPECT_EQ(CalcErrorBits & 0x80, 0x80);
  EXPECT_EQ(LineText(s, 0, kConc), "100,0");
  EXPECT_EQ(LineText(s, 0, kExpand), " -");
  // A single analysis leaves the second-analysis field empty rather than dashed.
  EXPECT_EQ(LineText(s, 0, kBegin2), "");
  EXPECT_EQ(LineText(s, 0, kDivergence), " -");
  // With one component all three fractions are 100.
  for (LineField f : {kConcMol, kConcMas, kConcVol}) EXPECT_EQ(LineText(s, 0, f), "100,0");
}

TEST(NaturalGasCalc, CurrentMethodChoosesNormsAndTexts) {
  struct Case { uint8_t method; bool computed; const char* noData; };
  const Case cases[] = {
      {3, true, "Нет данных в М-МВИ-268-13 для компонентов: Этилен"},
      {4, true, "Нет данных в М-МВИ-269-13 для компонентов: Этилен"},
      {5, true, "Нет данных в МИ-268-16 для компонентов: Этилен"},
      {2, false, ""},  // not a method of this calculation: the stream is left alone
  };
  // CurrentMethod is global, so it is restored afterwards and other tests see the value they
  // started with.
  const uint8_t saved = CurrentMethod;
  for (const Case& c : cases) {
    GasRun run;
    run.Input({{"Метан", 0, {97, 97.2}}, {"Этилен", 17, {3, 2.8}}}, 2);
    CurrentMethod = c.method;
    // Called without a method, the calculation takes the method from CurrentMethod.
    CalcNaturalGas(&run.Work());
    if (!c.computed) {
      EXPECT_EQ(run.Out().Size(), 0u) << int(c.method);
      continue;
    }
    // Byte 20 of the header records the method used.
    EXPECT_EQ(ByteAt(run.Out(), 20), c.method);
    // The missing-data message names the current method's own norm document, so the choice of
    // norms follows CurrentMethod.
    EXPECT_EQ(CalcMessage(run.Out(), 0), W(c.noData)) << int(c.method);
  }
  CurrentMethod = saved;
}

TEST(NaturalGasCalc, UncertaintyTextOfTheCurrentMethod) {
  struct Case { uint8_t method, noGost; int32_t digits; double u; const char* text; };
  const Case cases[] = {
      {3, 0, 4, 0.29, "0,29"}, {4, 0, 4, 0.29, "0,29"}, {5, 0, 4, 0.29, "0,3"},   // 1.05·0.29 = 0.3045
      {5, 1, 4, 0.29, "0,3045"}, {3, 1, 2, 0.29, "0,29"}, {5, 0, 4, 12.0, "13"},  // 12.6 -> 0 decimals
  };
  const uint8_t saved = CurrentMethod;
  for (const Case& c : cases) {
    CurrentMethod = c.method;
    // FormatUncertaintyText also reads CurrentMethod. Method 5 multiplies by 1.05 before rounding,
    // and the decimals shown follow the multiplied value.
    EXPECT_EQ(FormatUncertaintyText(c.u, c.noGost, c.digits), c.text) << int(c.method) << " " << c.u;
  }
  CurrentMethod = saved;
}

TEST(NaturalGasCalc, PureMethaneWithPlainDigits) {
  GasRun run;
  // DigitNoGost with NumDigit 8 prints long digit strings instead of the standard rounding; for
  // example, Z = 1 − 0.0436² shows as "0,99809904".
  run.Work().DigitNoGost = 1;
  run.Work().NumDigit = 8;
  run.Input({{"Метан", 0, {100, 100}}}, 1);
  run.Calc(TMethodType::mt_268_13);
  struct Case { int row; const char* text; };
  const Case cases[] = {{1, "0,99809904"}, {4, "55,515178"},  {6, "37,024344"},  {16, "37,09486"},
                        {8, "0,55392126"}, {9, "0,66692291"}, {18, "0,55477091"}, {19, "0,66819312"},
                        {10, "49,746594"}, {20, "49,80316"},  {22, "8843,11267"}};
  for (const Case& c : cases) EXPECT_EQ(CellText(run.Out(), 1, c.row, 0), c.text) << c.row;
}

// ---------------------------------------------------------------------------
// A two-analysis mixture against the independent model.

// Norms of М-МВИ-268-13 (by Row268) for the components of the mixture.
ngmodel::Norm Norm268(int row) {
  // Fields are has, low, high, ua, ub, ra, rb. Rows match the Row268 numbers given with each
  // component in Mixture.
  switch (row) {
    case 1: return {true, 38, 99.97, 0, 0, 0, 0};
    case 2: return {true, 0.001, 15, 0.11, 0.00007, 0, 3.5};
    case 3: return {true, 0.001, 6, 0.1, 0.00004, -0.5, 5};
    case 4: return {true, 0.001, 4, 0.13, 0.0001, -2, 10};
    case 5: return {true, 0.001, 4, 0.13, 0.0001, -2, 10};
    case 6: return {true, 0.0005, 0.06, 0.19, 0.00008, -218, 15};
    case 7: return {true, 0.001, 2, 0.14, 0.00014, -5.5, 12};
    case 8: return {true, 0.001, 2, 0.14, 0.0001, -5.5, 12};
    case 9: return {true, 0.001, 1.5, 0.15, 0.00015, -7.3, 13};
    case 10: return {true, 0.015, 10, 0.13, 0.0026, -1, 12};
    case 11: return {true, 0.001, 0.5, 0.15, 0.00013, -20, 12};
    case 12: return {true, 0.001, 0.5, 0.15, 0.00013, -16, 10};
    case 13: return {true, 0.005, 15, 0.14, 0.0008, -0.7, 12};
    // Row 0 and unknown rows have no norms.
    default: return {};
  }
}

// A chromatogram position with its model data, its data uncertainty c in %, and its Row268 row.
struct MixtureItem {
  Position pos;
  ngmodel::Data data;
  double c;
  int row268;
};

// Twelve components of the chromatogram (a helium trace, carbon dioxide below
// its range when `co2Outside`) and two appended ones: hydrogen with a row and
// no uncertainty, hydrogen sulfide without a row and with an uncertainty.
std::vector<MixtureItem> Mixture(bool co2Outside) {
  // Helium 0.0008 and 0.0006 average 0.0007, below its low limit and below 0.005, so it is a
  // trace. CO2 when outside averages 0.0115: below 0.015 but above 0.005, so it is out of range.
  std::vector<MixtureItem> m = {
      {{"Метан", 0, {0, 0}}, ngmodel::kMethane, 0.1, 1},
      {{"Этан", 1, {4.1, 4.3}}, ngmodel::kEthane, 0.1, 2},
      {{"Пропан", 2, {1.52, 1.48}}, ngmodel::kPropane, 0.2, 3},
      {{"2-Метилпропан", 4, {0.21, 0.2}}, ngmodel::kIsobutane, 0.3, 4},
      {{"н-Бутан", 3, {0.33, 0.31}}, ngmodel::kButane, 0.3, 5},
      {{"2,2-Диметилпропан", 7, {0.0021, 0.0019}}, ngmodel::kNeopentane, 0.3, 6},
      {{"2-Метилбутан", 6, {0.061, 0.058}}, ngmodel::kIsopentane, 0.3, 7},
      {{"н-Пентан", 5, {0.052, 0.05}}, ngmodel::kPentane, 0.3, 8},
      {{"н-Гексан", 8, {0.031, 0.029}}, ngmodel::kHexane, 0.3, 9},
      {{"Гелий", 48, {0.0008, 0.0006}}, ngmodel::kHelium, 0.3, 11},
      {{"Азот", 51, {0.9, 0.95}}, ngmodel::kNitrogen, 0.3, 13},
      {{"Диоксид углерода", 53, {co2Outside ? 0.012 : 0.52, co2Outside ? 0.011 : 0.5}}, ngmodel::kCO2, 0.3, 10},
      {{"Водород", 40, {0.01, 0.012}, true, {0, 0}}, ngmodel::kHydrogen, 0.3, 12},
      {{"Сульфид водорода", 42, {0.003, 0.003}, true, {0.0004, 0.0006}}, ngmodel::kH2S, 0.3, 0},
  };
  // Methane is the remainder, so each analysis sums to exactly 100.
  for (int a = 0; a < 2; ++a) {
    double rest = 0;
    for (std::size_t i = 1; i < m.size(); ++i) rest += m[i].pos.conc[a];
    m[0].pos.conc[a] = 100 - rest;
  }
  return m;
}

struct Conditions { int fire, mesur; };

class NaturalGasMixture : public ::testing::TestWithParam<Conditions> {};

void CheckAgainstModel(bool co2Outside, Conditions cond) {
  const std::vector<MixtureItem> mix = Mixture(co2Outside);
  std::vector<Position> pos;
  std::vector<ngmodel::Comp> model;
  for (const MixtureItem& it : mix) {
    pos.push_back(it.pos);
    // The model gets the same concentrations, norms and appended uncertainties as the program's
    // input.
    ngmodel::Comp c{it.pos.name, it.data, it.c, Norm268(it.row268), it.pos.added,
                    {it.pos.conc[0], it.pos.conc[1]}, {it.pos.addedUncert[0], it.pos.addedUncert[1]}};
    model.push_back(c);
  }
  GasRun run;
  run.Work().DigitNoGost = 1;
  run.Work().NumDigit = 8;
  run.Work().FireTemp = static_cast<uint8_t>(cond.fire);
  run.Work().MesurTemp = static_cast<uint8_t>(cond.mesur);
  run.Input(pos, 2);
  run.Calc(TMethodType::mt_268_13);
  // The model's main component is index 0, methane, as in Input's default.
  const ngmodel::Result r = ngmodel::Compute(model, 2, cond.fire, cond.mesur, 0);
  const MemoryStream& s = run.Out();
  const int n = static_cast<int>(pos.size());
  ASSERT_EQ(s.Size(), kHeader + kLine * n + kParam + kKcal);
  // The header stores the line count at byte 1959 as a 32-bit integer.
  ASSERT_EQ(Int32At(s, 1959), n);
  // 3 is the method code of М-МВИ-268-13, as CurrentMethodChoosesNormsAndTexts shows.
  ASSERT_EQ(ByteAt(s, 20), 3);

  for (int i = 0; i < n; ++i) {
    const std::string what = std::string("line ") + pos[i].name;
    ExpectSixDigits(LineText(s, i, kConcMol), r.x[i], what + " mole");
    ExpectSixDigits(LineText(s, i, kConcMas), r.wm[i], what + " mass");
    ExpectSixDigits(LineText(s, i, kConcVol), r.wv[i], what + " volume");
  }
  const ngmodel::Props& p = r.p;
  // Converts MJ to kcal: 1000 / 4.1868.
  const double k = 238.84589662749596;
  const double values[30] = {p.M,     p.Z,      p.Hs,    p.Hi,    p.Hsm,    p.Him,    p.Hsv,    p.Hiv,
                             p.d,     p.rho,    p.Ws,    p.Wi,    p.Hs,     p.Hi,     p.Hsm,    p.Him,
                             p.Hsvr,  p.Hivr,   p.dr,    p.rhor,  p.Wsr,    p.Wir,    p.Hsv * k, p.Hiv * k,
                             p.Ws * k, p.Wi * k, p.Hsvr * k, p.Hivr * k, p.Wsr * k, p.Wir * k};
  for (int row = 0; row < 30; ++row) ExpectSixDigits(CellText(s, n, row, 0), values[row], "value row " + std::to_string(row));

  // Row 1, Z, has no convergence value. It is marked NAN here and expected as a dash.
  const double conv[30] = {r.dM,   NAN,     r.dHs,   r.dHi,   r.dHsm,  r.dHim,  r.dHsv,   r.dHiv,
                           r.dd,   r.drho,  r.dWs,   r.dWi,   r.dHs,   r.dHi,   r.dHsm,   r.dHim,
                           r.dHsv, r.dHiv,  r.dd,    r.drho,  r.dWsr,  r.dWir,  r.dHsv * k, r.dHiv * k,
                           r.dWs * k, r.dWi * k, r.dHsv * k, r.dHiv * k, r.dWsr * k, r.dWir * k};
  for (int row = 0; row < 30; ++row) {
    // Convergence texts are checked against the model value rounded to their own decimals.
    if (std::isnan(conv[row])) EXPECT_EQ(CellText(s, n, row, 1), " -");
    else ExpectRounded(CellText(s, n, row, 1), conv[row], "convergence row " + std::to_string(row));
  }

  // The CO2 case stops the property uncertainty, and the model must agree before the cells are
  // compared.
  ASSERT_EQ(r.stopped, co2Outside);
  if (co2Outside) {
    for (int row = 0; row < 30; ++row) EXPECT_EQ(CellText(s, n, row, 2), " -") << row;
  } else {
    ASSERT_FALSE(r.massStopped);
    const double un[30] = {r.UM,    NAN,     r.UHs,   r.UHi,   r.UHsm,  r.UHim,  r.UHsv,    r.UHiv,
                           r.Ud,    r.Urho,  r.UWs,   r.UWi,   r.UHs,   r.UHi,   r.UHsm,    r.UHim,
                           r.UHsvr, r.UHivr, r.Udr,   r.Urho,  r.UWsr,  r.UWir,  r.UHsv * k, r.UHiv * k,
                           r.UWs * k, r.UWi * k, r.UHsvr * k, r.UHivr * k, r.UWsr * k, r.UWir * k};
    for (int row = 0; row < 30; ++row) {
      if (std::isnan(un[row])) EXPECT_EQ(CellText(s, n, row, 2), " -");
      else ExpectSixDigits(CellText(s, n, row, 2), un[row], "uncertainty row " + std::to_string(row));
    }
  }
  // Cell 3 is a dash in every row for this method.
  for (int row = 0; row < 30; ++row) EXPECT_EQ(CellText(s, n, row, 3), " -") << row;

  // Findings.
  const std::string range = W("Не соответствуют диапазону молярной доли компоненты: ");
  EXPECT_EQ(CalcMessage(s, 0), "");
  // Helium is named as a trace in both cases; CO2 joins it only when outside its range.
  EXPECT_EQ(CalcMessage(s, 1), range + W(co2Outside ? "Гелий, Диоксид углерода" : "Гелий"));
  EXPECT_EQ(CalcMessage(s, 2), "");
  // Hydrogen is appended with zero uncertainty, so it is named as lacking one but does not stop
  // the calculation.
  EXPECT_EQ(CalcMessage(s, 3), W("Не задана неопределенность молярной доли для компонентов: Водород"));
  EXPECT_EQ(PropMessage(s, 0),
            co2Outside ? W("Не соответствуют диапазону молярной доли компоненты ГГП: Диоксид углерода") : "");
  EXPECT_EQ(PropMessage(s, 1), "");
  EXPECT_EQ(PropMessage(s, 2), W("Не задана неопределенность молярной доли для компонентов: Водород"));
  EXPECT_EQ(ByteAt(s, 3163), co2Outside ? 1 : 0);
  EXPECT_EQ(CalcErrorBits & 0x80, co2Outside ? 0x80 : 0);
  EXPECT_EQ(LineFlag(s, 11, kFlagNormConc), co2Outside ? 1 : 0);
  EXPECT_EQ(LineFlag(s, 9, kFlagNormConc), 0);  // a trace is named, not flagged
  // The helium trace: moved into methane.
  EXPECT_EQ(LineText(s, 9, kConcMol), "0,0");
  // The concentration column keeps the plain mean. Only the mole-fraction column carries the moved
  // trace.
  ExpectSixDigits(LineText(s, 0, kConc), r.mean[0], "methane without the trace");
}

TEST_P(NaturalGasMixture, AllInRangeMatchesTheModel) { CheckAgainstModel(false, GetParam()); }
TEST_P(NaturalGasMixture, OneOutOfRangeMatchesTheModel) { CheckAgainstModel(true, GetParam()); }

// Two condition pairs: fire 3 with metering 2 (25 and 20 °C), and fire 1 with metering 0 (15 and 0
// °C). The name generator gives names such as Fire3Metering2.
INSTANTIATE_TEST_SUITE_P(ReferenceConditions, NaturalGasMixture,
                         ::testing::Values(Conditions{3, 2}, Conditions{1, 0}),
                         [](const auto& tested) {
                           return "Fire" + std::to_string(tested.param.fire) + "Metering" +
                                  std::to_string(tested.param.mesur);
                         });

// ---------------------------------------------------------------------------
// Lines: texts and flags at their offsets.

TEST(NaturalGasCalc, LineTextsOfTwoAnalyses) {
  GasRun run;
  run.Input({{"Метан", 0, {94.5, 94.3}},
             {"Этан", 1, {4.0, 4.2}},
             {"Пропан", 2, {1.5, 1.5}},
             {"Этилен", 17, {0.0, 0.0}},
             {"2,2-Диметилпропан", 7, {0.06, 0.06}},
             {"Сульфид водорода", 42, {0.003, 0.003}, true, {0.0004, 0.0006}}},
            2);
  // The appended H2S comes last among the six positions, as Input requires.
  run.Calc(TMethodType::mt_268_13);
  const MemoryStream& s = run.Out();
  // Этан: mean 4.1, U = 0.11·4.1 + 0.00007 = 0.45107 -> 1 decimal ("0,5");
  // divergence 100·0.2/4.1 = 4.878 -> "4,9"; limit 2.8·3.5 = 9.8 -> "9,8".
  EXPECT_EQ(LineText(s, 1, kName), W("Этан"));
  EXPECT_EQ(LineText(s, 1, kBegin1), "4,0");
  EXPECT_EQ(LineText(s, 1, kBegin2), "4,2");
  EXPECT_EQ(LineText(s, 1, kConc), "4,1");
  EXPECT_EQ(LineText(s, 1, kExpand), "0,5");
  EXPECT_EQ(LineText(s, 1, kDivergence), "4,9");
  EXPECT_EQ(LineText(s, 1, kNormDivergence), "9,8");
  EXPECT_EQ(LineFlag(s, 1, kFlagNormDivergence), 0);
  // Пропан: equal analyses give a divergence of 0.
  EXPECT_EQ(LineText(s, 2, kDivergence), "0,0");
  // Этилен has no row: named, flagged, no uncertainty; the property
  // uncertainty is not computed.
  EXPECT_EQ(LineFlag(s, 3, kFlagNormConc), 1);
  EXPECT_EQ(LineText(s, 3, kExpand), " -");
  EXPECT_EQ(CalcMessage(s, 0), W("Нет данных в М-МВИ-268-13 для компонентов: Этилен"));
  EXPECT_EQ(PropMessage(s, 1), W("Нет данных в М-МВИ-268-13 для компонентов: Этилен"));
  EXPECT_EQ(CellText(s, 6, 2, 2), " -");
  // 2,2-Диметилпропан on its high limit 0.06 is inside the range; its limit
  // 2.8·(−218·0.06 + 15) = 5.376 is shown with 3 digits.
  EXPECT_EQ(LineFlag(s, 4, kFlagNormConc), 0);
  EXPECT_EQ(LineText(s, 4, kNormDivergence), "5,38");
  // The appended component: general texts, no divergence for equal analyses.
  EXPECT_EQ(LineText(s, 5, kExpand), "0,0005");
  EXPECT_EQ(LineText(s, 5, kConc), "0,003");
  EXPECT_EQ(LineText(s, 5, kDivergence), " -");
  // Methane: no divergence limit; its uncertainty is the root of the sum of
  // the squares of the others.
  EXPECT_EQ(LineText(s, 0, kNormDivergence), " -");
  // √(0.45107² + 0.15004² + 0.0005²) = 0.4754 -> "0,5", methane's mean 94.4 alike.
  EXPECT_EQ(LineText(s, 0, kExpand), "0,5");
  EXPECT_EQ(LineText(s, 0, kConc), "94,4");
}

TEST(NaturalGasCalc, LineTextsWithPlainDigits) {
  GasRun run;
  run.Work().DigitNoGost = 1;
  run.Input({{"Метан", 0, {94.5, 94.3}},
             {"Этан", 1, {4.0, 4.2}},
             {"Сульфид водорода", 42, {0.003, 0.003}, true, {0.0004, 0.0006}}},
            2);
  // Method 269-13 with DigitNoGost: the uncertainty 0.45107 shows as "0,4511" and the divergence
  // 4.878 as "4,878", instead of one decimal.
  run.Calc(TMethodType::mt_269_13);
  const MemoryStream& s = run.Out();
  struct Case { int line; LineField field; const char* text; };
  const Case cases[] = {
      {1, kConc, "4,1"},         {1, kExpand, "0,4511"},       {1, kDivergence, "4,878"},
      {1, kNormDivergence, "9,8"}, {1, kConcMol, "4,1"},
      {2, kExpand, "0,0005"},    // an appended component's uncertainty stays a general text
      {0, kConc, "94,4"},        {0, kExpand, "0,4511"},       // √(0.45107² + 0.0005²)
  };
  for (const Case& c : cases) EXPECT_EQ(LineText(s, c.line, c.field), c.text) << c.line << " at " << c.field.off;
}

TEST(NaturalGasCalc, OneAnalysisLeavesSecondAnalysisAndConvergenceEmpty) {
  GasRun run;
  // SingleAnalysis is set in addition to giving only one record.
  run.Work().SingleAnalysis = 1;
  run.Input({{"Метан", 0, {95}}, {"Этан", 1, {3}}, {"Пропан", 2, {2}}}, 1);
  run.Calc(TMethodType::mt_268_13);
  const MemoryStream& s = run.Out();
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(LineText(s, i, kBegin2), "");
    EXPECT_EQ(LineText(s, i, kDivergence), " -");
    EXPECT_EQ(LineText(s, i, kNormDivergence), " -");
    EXPECT_EQ(LineFlag(s, i, kFlagNormDivergence), 0);
  }
  for (int row = 0; row < 30; ++row) EXPECT_EQ(CellText(s, 3, row, 1), " -") << row;
  EXPECT_NE(CellText(s, 3, kRowIdealMolFireHigh, 2), " -");  // the uncertainty is still given
}

// ---------------------------------------------------------------------------
// Range edges and rulings.

TEST(NaturalGasCalc, RangeEdgesTable) {
  struct Case {
    const char* what;
    double conc;
    bool named, flagged;
  };
  // Диоксид углерода, low limit 0.015 % in every table.
  const Case cases[] = {
      {"on the low limit", 0.015, false, false},
      {"exactly 0.005 below the low limit: out of range", 0.005, true, true},
      {"a trace below 0.005", 0.004, true, false},
      {"absent", 0.0, false, false},
      {"negative mean: out of range", -0.001, true, true},
      {"above the high limit", 10.5, true, true},
  };
  // A trace must lie strictly below 0.005, so exactly 0.005 is out of range. A negative mean is
  // never a trace.
  for (const Case& c : cases) {
    GasRun run;
    // Methane at 98 % is in range in every table, so only CO2 can be named.
    run.Input({{"Метан", 0, {98, 98}}, {"Диоксид углерода", 53, {c.conc, c.conc}}}, 2);
    run.Calc(TMethodType::mt_269_13);
    const MemoryStream& s = run.Out();
    const std::string range = W("Не соответствуют диапазону молярной доли компоненты: ");
    EXPECT_EQ(CalcMessage(s, 1), c.named ? range + W("Диоксид углерода") : "") << c.what;
    EXPECT_EQ(LineFlag(s, 1, kFlagNormConc), c.flagged ? 1 : 0) << c.what;
    EXPECT_EQ(ByteAt(s, 3163), c.flagged ? 1 : 0) << c.what;
    EXPECT_EQ(CalcErrorBits & 0x80, c.flagged ? 0x80 : 0) << c.what;
    // A flagged component stops the property uncertainty and is named there too.
    EXPECT_EQ(PropMessage(s, 0).empty(), !c.flagged) << c.what;
    // n = 2 lines. A dashed uncertainty cell means the property uncertainty was stopped.
    EXPECT_EQ(CellText(s, 2, kRowIdealMolFireHigh, 2) == " -", c.flagged) << c.what;
  }
}

TEST(NaturalGasCalc, TraceJoinsMethaneMoleFractionOnly) {
  GasRun run;
  run.Work().DigitNoGost = 1;
  run.Work().NumDigit = 8;
  // Under МИ 268-16, ethane at 0.002 % is below its range but is a trace, so it is named without a
  // flag and moved into methane.
  run.Input({{"Метан", 0, {97.998}}, {"Этан", 1, {0.002}}, {"Пропан", 2, {2}}}, 1);
  run.Calc(TMethodType::mt_268_16);
  const MemoryStream& s = run.Out();
  EXPECT_EQ(CalcMessage(s, 1), W("Не соответствуют диапазону молярной доли компоненты: Этан"));
  EXPECT_EQ(LineFlag(s, 1, kFlagNormConc), 0);
  EXPECT_EQ(ByteAt(s, 3163), 0);
  EXPECT_EQ(LineText(s, 1, kConcMol), "0,0");
  EXPECT_EQ(LineText(s, 0, kConc), "97,998");
  // 97.998 + 0.002 = 98.000, shown to one decimal as "98,0".
  EXPECT_EQ(LineText(s, 0, kConcMol), "98,0");
}

TEST(NaturalGasCalc, ZeroDivisorsShowDash) {
  struct Case {
    const char* what;
    std::vector<Position> pos;
    std::vector<int> dashRows;  // cell 0 rows with no value
    std::vector<int> dashUncertRows;
  };
  // All-zero input gives M = 0 and d = 0, so every row divided by M or by √d is dashed. Without a
  // combustible component Hs = Hi = 0, and the uncertainty rows divided by them are dashed.
  const Case cases[] = {
      {"zero molar mass and relative density",
       {{"Метан", 0, {0, 0}}, {"Этан", 1, {0, 0}}},
       {4, 5, 10, 11, 14, 15, 20, 21, 24, 25, 28, 29},
       {}},
      {"zero calorific value",
       {{"Метан", 0, {0, 0}}, {"Азот", 51, {14, 15}}, {"Диоксид углерода", 53, {9, 10}}},
       {},
       {4, 5, 6, 7, 14, 15, 16, 17, 22, 23, 26, 27}},
  };
  for (const Case& c : cases) {
    GasRun run;
    run.Input(c.pos, 2);
    run.Calc(TMethodType::mt_268_13);
    const MemoryStream& s = run.Out();
    const int n = static_cast<int>(c.pos.size());
    for (int row : c.dashRows) EXPECT_EQ(CellText(s, n, row, 0), " -") << c.what << " row " << row;
    for (int row : c.dashUncertRows) EXPECT_EQ(CellText(s, n, row, 2), " -") << c.what << " row " << row;
    const std::string all(reinterpret_cast<const char*>(s.Memory()), s.Size());
    // No infinity or NaN text may appear anywhere in the stream.
    for (const char* bad : {"inf", "nan", "INF", "NAN"}) EXPECT_EQ(all.find(bad), std::string::npos) << c.what;
  }
}

TEST(NaturalGasCalc, MoreThanTwoAnalysesUsesTheFirstTwo) {
  // The third analysis is far from the first two, so any use of it would change the output.
  const std::vector<Position> three = {{"Метан", 0, {95, 95.2, 90}}, {"Этан", 1, {3, 2.9, 6}}, {"Азот", 51, {2, 1.9, 4}}};
  GasRun a, b;
  a.Input(three, 3);
  a.Calc(TMethodType::mt_268_13);
  b.Input(three, 2);
  b.Calc(TMethodType::mt_268_13);
  ASSERT_EQ(a.Out().Size(), b.Out().Size());
  // Byte-for-byte equal output shows that the third record is ignored.
  EXPECT_EQ(std::memcmp(a.Out().Memory(), b.Out().Memory(), a.Out().Size()), 0);
}

// ---------------------------------------------------------------------------
// МИ 268-16: widened high limits and the factor 1.05 on property uncertainties.

TEST(NaturalGasCalc, Mi268_16WidensTheHighLimitForTheUncertainty) {
  struct Case { double propane; bool stopped; };
  // 6.2 % lies within the widened high limit of МИ 268-16 and 6.4 % does not. So only 6.4 stops
  // the property uncertainty and names propane.
  for (const Case c : {Case{6.2, false}, Case{6.4, true}}) {
    GasRun run;
    run.Work().SingleAnalysis = 1;
    // One analysis, with methane taking the rest.
    run.Input({{"Метан", 0, {100 - c.propane}}, {"Пропан", 2, {c.propane}}}, 1);
    run.Calc(TMethodType::mt_268_16);
    const MemoryStream& s = run.Out();
    // Above 6 % the component itself is out of the method's range either way.
    EXPECT_EQ(LineFlag(s, 1, kFlagNormConc), 1) << c.propane;
    EXPECT_EQ(CellText(s, 2, kRowIdealMolFireHigh, 2) == " -", c.stopped) << c.propane;
    EXPECT_EQ(PropMessage(s, 0),
              c.stopped ? W("Не соответствуют диапазону молярной доли компоненты ГГП: Пропан") : "")
        << c.propane;
  }
}

TEST(NaturalGasCalc, Mi268_16FactorOnlyOnUncertaintyTexts) {
  // The same composition and component uncertainties through the property
  // computation of method 3 (single analysis, 268-16 variant) and method 5.
  const std::vector<Position> pos = {{"Метан", 0, {95}}, {"Этан", 1, {3}}, {"Пропан", 2, {2}}};
  const std::vector<double> x = {95, 3, 2}, dx = {0, 0, 0}, u = {0.4, 0.36, 0.12};
  for (uint8_t noGost : {uint8_t{0}, uint8_t{1}}) {
    INFORM_REPORT_PARAM p3{}, p5{};
    INFORM_REPORT_PARAM_KCAL k3{}, k5{};
    GasRun run;
    run.Work().SingleAnalysis = 1;
    run.Work().DigitNoGost = noGost;
    run.Work().NumDigit = 8;
    run.Input(pos, 1);
    // The full run first writes the header that the core's findings go into.
    run.Calc(TMethodType::mt_268_13);  // the header the core writes its findings into
    // The core gets the same mole fractions, zero divergences and component uncertainties for both
    // methods, so only the method differs.
    CalcNaturalGasCore(run.Work(), TMethodType::mt_268_13, p3, k3, x, dx, u);
    CalcNaturalGasCore(run.Work(), TMethodType::mt_268_16, p5, k5, x, dx, u);
    MemoryStream s3, s5;
    s3.WriteRecord(p3);
    s3.WriteRecord(k3);
    s5.WriteRecord(p5);
    s5.WriteRecord(k5);
    auto cell = [](const MemoryStream& s, int r, int c) {
      // These streams hold only the two records, so the property block starts at byte 0 with no
      // header or lines before it.
      return r < 22 ? TextAt(s, 61 * r + 15 * c, 15) : TextAt(s, kParam + 2 + 61 * (r - 22) + 15 * c, 15);
    };
    for (int r = 0; r < 30; ++r) {
      EXPECT_EQ(cell(s3, r, 0), cell(s5, r, 0)) << "value row " << r << " noGost " << int(noGost);
      const std::string t3 = cell(s3, r, 2), t5 = cell(s5, r, 2);
      if (t3 == " -") {
        EXPECT_EQ(t5, " -") << r;
        continue;
      }
      double v3 = 0, v5 = 0;
      int d3 = 0, d5 = 0;
      ASSERT_TRUE(ParseCell(t3, v3, d3) && ParseCell(t5, v5, d5)) << t3 << " " << t5;
      // Without the standard rounding, the texts keep enough digits for the ratio to be 1.05
      // within 1e-6. With it, each side is rounded, so the gap may reach one unit of the coarser
      // last decimal.
      if (noGost) EXPECT_NEAR(v5 / v3, 1.05, 1e-6) << "row " << r;
      else EXPECT_NEAR(v5, 1.05 * v3, 1.05 * std::pow(10.0, -std::min(d3, d5))) << "row " << r;
    }
  }
}

}  // namespace
}  // namespace vestra
