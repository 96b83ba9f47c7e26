// The property steps on hand-built component values (no reference table).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "calclib/core/comptable.h"
#include "calclib/core/guardedmath.h"
#include "calclib/core/gasprops.h"
#include "calclib/core/gaspropstext.h"

namespace vestra {
namespace {

// Methane at metering 20 °C, combustion 25 °C (GOST 31369-2008 table values).
constexpr ComponentGasData kMethane{16.043, 0.9981, 0.0436, 890.63, 802.60};

// Pure methane at 100 % through ComputeGasProperties; each tolerance is half a unit in the last
// digit of its expected value (5e-9 for 0.99809904), so a change anywhere in the chain of property
// formulas fails under its own name.
TEST(GasPropertySteps, PureMethaneValues) {
  const std::vector<ComponentGasData> comp{kMethane};
  const std::vector<double> x{100.0};
  const GasProperties g = ComputeGasProperties(comp, x, 2);
  struct Case { const char* what; double got, want, tol; };
  const Case cases[] = {
      {"Z", g.Z, 0.99809904, 5e-9},
      {"Hsm", g.Hsm, 55.5151780, 5e-7},
      {"f", g.f, 0.0415709600, 5e-11},
      {"Hsv", g.Hsv, 37.0243441, 5e-7},
      {"Hsvr", g.Hsvr, 37.0948600, 5e-7},
      {"d", g.d, 0.553921264, 5e-10},
      {"rho", g.rho, 0.666922911, 5e-10},
      {"dr", g.dr, 0.554770910, 5e-10},
      {"rhor", g.rhor, 0.668193120, 5e-10},
      {"Ws", g.Ws, 49.7465944, 5e-7},
      {"Wsr", g.Wsr, 49.8031595, 5e-7},
      {"Hsv kcal", g.Hsv * kKcalPerMJ, 8843.11267, 5e-6},
  };
  // The property name is streamed into each failure, and the loop goes on through every case
  // instead of stopping at the first mismatch.
  for (const Case& c : cases) EXPECT_NEAR(c.got, c.want, c.tol) << c.what;
}

// A composition of 0 makes the molar mass 0; rows divided by it must carry NaN, the no-value
// marker, rather than an infinity that would later be printed as a number.
TEST(GasPropertySteps, ZeroCompositionGivesNoValueInsteadOfInfinity) {
  const std::vector<ComponentGasData> comp{kMethane};
  const std::vector<double> x{0.0};
  const GasProperties g = ComputeGasProperties(comp, x, 1);
  const PropertyColumn col = ValueColumn(g);
  // M = 0: mass basis, Wobbe indices have no value; M, Z, Hs and densities do.
  EXPECT_EQ(col[kRowMolMass], 0.0);
  // Compressibility comes out as exactly 1.0 with nothing in the mixture, so it keeps a value
  // while the mass-basis rows do not.
  EXPECT_EQ(col[kRowCompress], 1.0);
  for (int row : {kRowIdealMasFireHigh, kRowIdealMasFireLow, kRowRealMasFireHigh, kRowIdealWobbeHigh,
                  kRowRealWobbeLow, kRowKcalIdealWobbeHigh})
    EXPECT_TRUE(std::isnan(col[row])) << row;
  // Convergence is taken from the same zero-mass properties, so its mass-basis and Wobbe
  // differences have no value either, even though the second composition is not zero.
  const ConvergenceValues c = ComputeConvergence(comp, std::vector<double>{0.01}, {}, g);
  EXPECT_TRUE(std::isnan(c.dHsm));
  EXPECT_TRUE(std::isnan(c.dWs));
}

// Only entries 0, 1, 2, 3 and 61 are pinned: the first two give 0.1, entry 2 gives 0.2, entries 3
// and 61 give 0.3.
TEST(GasPropertySteps, ComponentDataUncertaintyByEntry) {
  EXPECT_EQ(ComponentDataUncertainty(0), 0.1);
  EXPECT_EQ(ComponentDataUncertainty(1), 0.1);
  EXPECT_EQ(ComponentDataUncertainty(2), 0.2);
  EXPECT_EQ(ComponentDataUncertainty(3), 0.3);
  EXPECT_EQ(ComponentDataUncertainty(61), 0.3);
}

// Builds a Normed component on methane data with x and the mean concentration equal, uncertainty u
// and the range [low, high]; the cases below change kind, hasRow or meanConc afterwards.
UncertaintyComponent Normed(const char* name, double x, double u, double low, double high) {
  UncertaintyComponent c;
  c.name = name;
  c.data = kMethane;
  c.kind = NormKind::Normed;
  c.x = c.meanConc = x;
  c.u = u;
  c.low = low;
  c.high = high;
  return c;
}

// Each case runs ComputeUncertainty on a single component and checks both stop flags and how many
// names land in each of the three lists.
TEST(GasPropertySteps, StopRulesOfTheUncertainty) {
  struct Case {
    const char* what;
    UncertaintyComponent comp;
    bool stopped, massStopped;
    size_t outOfRange, noNorms, noUncert;
  };
  UncertaintyComponent noNorms = Normed("nn", 1, 0, 0, 0);
  noNorms.kind = NormKind::NoNorms;
  UncertaintyComponent addedRow = Normed("ar", 1, 0, 0, 0);
  addedRow.kind = NormKind::Added;
  addedRow.hasRow = true;
  UncertaintyComponent addedNoRow = addedRow;
  addedNoRow.hasRow = false;
  // The trace has x = 0 and a mean of 0.002, below its lower bound 0.0025 but under the trace
  // threshold, so it stops neither pass.
  UncertaintyComponent trace = Normed("tr", 0, 0, 0.0025, 6);
  trace.meanConc = 0.002;  // moved into methane: x = 0, mean a trace
  UncertaintyComponent bigTrace = trace;
  bigTrace.low = 0.015;
  bigTrace.meanConc = 0.0051;  // below its range, above the trace threshold: stops the mass pass only
  // The high bound is inclusive (6 passes, 6.01 stops), x = 0 below the range is not named, a
  // negative mean stops even with a lower bound of 0, and an Added component with no uncertainty
  // is named in noUncert only when it has a row.
  const Case cases[] = {
      {"inside", Normed("in", 1, 0.1, 0.0025, 6), false, false, 0, 0, 0},
      {"on the high bound", Normed("hi", 6, 0.1, 0.0025, 6), false, false, 0, 0, 0},
      {"above", Normed("ab", 6.01, 0.1, 0.0025, 6), true, true, 1, 0, 0},
      {"zero outside", Normed("z", 0, 0.1, 0.0025, 6), false, false, 0, 0, 0},
      {"negative mean", Normed("neg", -0.001, 0.1, 0, 6), true, true, 1, 0, 0},
      {"no norms", noNorms, true, true, 0, 1, 0},
      {"added without uncertainty, with row", addedRow, false, false, 0, 0, 1},
      {"added without uncertainty, no row", addedNoRow, false, false, 0, 0, 0},
      {"trace", trace, false, false, 0, 0, 0},
      {"trace above 0.005", bigTrace, false, true, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const std::vector<UncertaintyComponent> comps{c.comp};
    const UncertaintyResult r = ComputeUncertainty(comps, {});
    EXPECT_EQ(r.stopped, c.stopped) << c.what;
    EXPECT_EQ(r.massStopped, c.massStopped) << c.what;
    EXPECT_EQ(r.outOfRange.size(), c.outOfRange) << c.what;
    EXPECT_EQ(r.noNorms.size(), c.noNorms) << c.what;
    EXPECT_EQ(r.noUncert.size(), c.noUncert) << c.what;
  }
  // Without the trace rule a trace stops the molar-mass pass.
  const std::vector<UncertaintyComponent> comps{trace};
  // UncertaintyRules{false} turns the trace rule off, and then the same trace stops the molar-mass
  // pass.
  EXPECT_TRUE(ComputeUncertainty(comps, {}, UncertaintyRules{false}).massStopped);
}

// After the NoNorms component stops the calculation, the later components 7 and 8, both above the
// bound 6, are still named in order, so one run reports every fault.
TEST(GasPropertySteps, FirstPassKeepsNamingAfterAStop) {
  UncertaintyComponent nn = Normed("a", 1, 0, 0, 0);
  nn.kind = NormKind::NoNorms;
  const std::vector<UncertaintyComponent> comps{nn, Normed("b", 7, 0.1, 0, 6), Normed("c", 8, 0.1, 0, 6)};
  const UncertaintyResult r = ComputeUncertainty(comps, {});
  EXPECT_TRUE(r.stopped);
  EXPECT_EQ(r.noNorms, (std::vector<std::string>{"a"}));
  EXPECT_EQ(r.outOfRange, (std::vector<std::string>{"b", "c"}));
  // Once stopped, UncertaintyColumn gives no value in any row, whatever properties it is handed.
  const PropertyColumn col = UncertaintyColumn(GasProperties{}, r);
  for (double v : col) EXPECT_TRUE(std::isnan(v));
}

// The one Wobbe-index uncertainty and the mass-basis step that every
// calculation's uncertainty column uses: worked values, and no value where a
// divisor is 0.
TEST(GasPropertySteps, WobbeAndMassBasisUncertainty) {
  // WobbeUncertainty is W·√((uH/H)² + (ud/(2d))²): 0.0012/(2·0.6) = 0.001, hence the 1e-6 term; a
  // zero H or d gives NaN instead of a division by zero.
  struct Case {
    const char* what;
    double W, uH, H, ud, d;
    double expected;   // NaN: no value
  } cases[] = {
      // 50 · √((0.1 / 40)² + (0.0012 / 1.2)²) = 50 · √(6.25e-6 + 1e-6)
      {"both terms", 50, 0.1, 40, 0.0012, 0.6, 50 * std::sqrt(7.25e-6)},
      {"calorific term only", 50, 0.1, 40, 0, 0.6, 0.125},
      {"density term only", 50, 0, 40, 0.0012, 0.6, 0.05},
      {"zero calorific value", 50, 0.1, 0, 0.0012, 0.6, kNoValue},
      {"zero relative density", 50, 0.1, 40, 0.0012, 0, kNoValue},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const double u = WobbeUncertainty(c.W, c.uH, c.H, c.ud, c.d);
    if (std::isnan(c.expected))
      EXPECT_TRUE(std::isnan(u));
    else
      EXPECT_NEAR(u, c.expected, 1e-12);
  }
  // MassBasisUncertainty scales the first argument by the ratio of the other two: 0.89/890 =
  // 0.001; a zero divisor gives no value.
  EXPECT_DOUBLE_EQ(MassBasisUncertainty(55.5, 0.89, 890.0), 55.5 * 0.001);
  EXPECT_TRUE(std::isnan(MassBasisUncertainty(55.5, 0.89, 0)));
}

}  // namespace
}  // namespace vestra

namespace vestra {
namespace {

// ComponentGasDataAt reads one reference-table entry under a combustion and a metering temperature
// choice; fire 3 with mesur 2 reproduces the kMethane constant above, and entry 40 checks that a
// negative summation factor is kept as it is.
TEST(GasPropertySteps, ComponentValuesFromTheReferenceTable) {
  struct Case { int entry, fire, mesur; ComponentGasData want; };
  const Case cases[] = {
      {0, 3, 2, {16.043, 0.9981, 0.0436, 890.63, 802.60}},    // combustion 25 °C from Hs25/Hi25
      {0, 0, 1, {16.043, 0.9980, 0.0447, 892.97, 802.82}},    // 0 °C combustion, 15 °C metering
      {3, 1, 0, {58.123, 0.9572, 0.2069, 2879.76, 2657.60}},  // н-Бутан
      {40, 2, 2, {2.0159, 1.0006, -0.0051, 285.99, 241.76}},  // Водород: negative summation factor
  };
  for (const Case& c : cases) {
    const ComponentGasData d = ComponentGasDataAt(kComponentTable[c.entry], c.fire, c.mesur);
    EXPECT_DOUBLE_EQ(d.M, c.want.M) << c.entry;
    EXPECT_DOUBLE_EQ(d.Z, c.want.Z) << c.entry;
    EXPECT_DOUBLE_EQ(d.s, c.want.s) << c.entry;
    EXPECT_DOUBLE_EQ(d.Hs, c.want.Hs) << c.entry;
    EXPECT_DOUBLE_EQ(d.Hi, c.want.Hi) << c.entry;
  }
}

// The same properties turned into text two ways: false with 4 gives the rounded texts of every
// row, true with 8 gives the long form checked on chosen rows.
TEST(GasPropertyTexts, PureMethaneValueTexts) {
  const ComponentGasData m = ComponentGasDataAt(kComponentTable[0], 3, 2);
  const GasProperties g = ComputeGasProperties(std::vector<ComponentGasData>{m}, std::vector<double>{100.0}, 2);
  const ColumnTexts gost = ValueTexts(ValueColumn(g), false, 4);
  const ColumnTexts plain = ValueTexts(ValueColumn(g), true, 8);
  const char* wantGost[kColumnRows] = {
      "16,04",   "0,9981",  "890,63",   "802,60",   "55,52",   "50,03",   "37,02",    "33,36",
      "0,5539",  "0,6669",  "49,75",    "44,83",    "890,63",  "802,60",  "55,52",    "50,03",
      "37,09",   "33,43",   "0,5548",   "0,6682",   "49,80",   "44,88",   "8843,11",  "7969,06",
      "11881,77", "10707,37", "8859,96", "7984,24", "11895,28", "10719,55"};
  for (int row = 0; row < kColumnRows; ++row) EXPECT_EQ(gost[row], wantGost[row]) << row;
  struct Plain { int row; const char* text; };
  // Trailing zeros are dropped in the long form: 37.0948600 becomes "37,09486", and the decimal
  // separator is a comma.
  const Plain wantPlain[] = {{kRowCompress, "0,99809904"}, {kRowIdealMasFireHigh, "55,515178"},
                             {kRowIdealVolFireHigh, "37,024344"}, {kRowRealVolFireHigh, "37,09486"},
                             {kRowIdealRelDensity, "0,55392126"}, {kRowIdealDensity, "0,66692291"},
                             {kRowRealRelDensity, "0,55477091"}, {kRowRealDensity, "0,66819312"},
                             {kRowIdealWobbeHigh, "49,746594"}, {kRowRealWobbeHigh, "49,80316"},
                             {kRowKcalIdealVolFireHigh, "8843,11267"}};
  for (const Plain& p : wantPlain) EXPECT_EQ(plain[p.row], p.text) << p.row;
}

// The factor multiplies U before its decimals are chosen: 0.29 keeps two, 0.3045 is cut to one,
// while the long form keeps 0.3045 whole.
TEST(GasPropertyTexts, UncertaintyFactorChangesTheTextNotTheValueDecimals) {
  // U = 0.29 keeps two decimals; 1.05 U = 0.3045 is shown with one.
  EXPECT_EQ(UncertaintyText(0.29, 1.0, false, 4), "0,29");
  EXPECT_EQ(UncertaintyText(0.29, 1.05, false, 4), "0,3");
  EXPECT_EQ(UncertaintyText(0.29, 1.05, true, 4), "0,3045");
  PropertyColumn values = EmptyColumn(), uncert = EmptyColumn();
  values[kRowIdealMolFireHigh] = 1000.123456;
  uncert[kRowIdealMolFireHigh] = 0.29;
  values[kRowIdealDensity] = 0.7654321;
  ColumnTexts texts = ValueTexts(values, false, 4);
  // RoundValueTexts rewrites a value text to the decimals of its own U (two for 0.29, so
  // "1000,12"); a row whose U has no value keeps the text from ValueTexts.
  RoundValueTexts(texts, values, uncert);
  EXPECT_EQ(texts[kRowIdealMolFireHigh], "1000,12");  // decimals of U itself
  EXPECT_EQ(texts[kRowIdealDensity], "0,7654");       // no uncertainty: step-2 text kept
  const ColumnTexts cells = UncertaintyTexts(uncert, 1.05, false, 4);
  EXPECT_EQ(cells[kRowIdealMolFireHigh], "0,3");
  EXPECT_EQ(cells[kRowIdealDensity], "");  // no value: the cell is left as it is
}

// A column with no values gives " -" in every row of both ValueTexts forms and of DeviationTexts,
// never an empty string or "nan".
TEST(GasPropertyTexts, NoValueShowsDash) {
  PropertyColumn values = EmptyColumn();
  for (const ColumnTexts& t : {ValueTexts(values, false, 4), ValueTexts(values, true, 4), DeviationTexts(values)})
    for (const std::string& s : t) EXPECT_EQ(s, " -");
}

}  // namespace
}  // namespace vestra
