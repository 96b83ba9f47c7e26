// Norm tables: the natural-gas variants and their selection, row look-up by
// Row byte, band edges, and values checked against the method documents.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "calclib/core/comptable.h"
#include "calclib/core/normtables.h"
#include "common/cp1251.h"

using namespace vestra;

// Each case pairs a method code and SingleAnalysis value with the variant SelectNaturalGasNorms
// must return. 268-13 switches variant on the flag, while 269-13 gives the same variant for 0 and
// 1. All four tables of a variant are indexed by the same Row byte, so each must have as many rows
// as the range table.
TEST(NaturalGasNorms, VariantBySelectionRule) {
  struct Case {
    TMethodType code;
    uint8_t single;
    const NaturalGasNorms* expected;
    NaturalGasRowField field;
    std::size_t rows;
  } cases[] = {
      {TMethodType::mt_268_13, 0, &NaturalGasNorms268, NaturalGasRowField::Row268, 14},
      {TMethodType::mt_268_13, 1, &NaturalGasNorms268_16, NaturalGasRowField::Row268_16, 11},
      {TMethodType::mt_269_13, 0, &NaturalGasNorms269, NaturalGasRowField::Row269, 18},
      {TMethodType::mt_269_13, 1, &NaturalGasNorms269, NaturalGasRowField::Row269, 18},
  };
  for (const auto& c : cases) {
    const NaturalGasNorms* n = SelectNaturalGasNorms(c.code, c.single);
    // ASSERT rather than EXPECT, because the checks below dereference n.
    ASSERT_EQ(n, c.expected);
    EXPECT_EQ(n->rowField, c.field);
    EXPECT_EQ(n->range.size(), c.rows);
    EXPECT_EQ(n->uncertainty.size(), c.rows);
    EXPECT_EQ(n->divergence.size(), c.rows);
    EXPECT_EQ(n->refGasError.size(), c.rows);
  }
  // Codes outside the two natural-gas codes, 268-16 given directly among them, yield nullptr, so a
  // caller must check the result before using it.
  EXPECT_EQ(SelectNaturalGasNorms(TMethodType::mt_30, 0), nullptr);
  EXPECT_EQ(SelectNaturalGasNorms(TMethodType::mt_268_16, 1), nullptr);
}

TEST(NaturalGasNorms, WorkedValuesOfTheMethods) {
  // 2,2-Диметилпропан is row 6 in all three variants; at x = 0.06:
  // r = -218 * 0.06 + 15 = 1.92, permissible divergence 2.8 * r = 5.376 %.
  for (const auto* n : {&NaturalGasNorms268, &NaturalGasNorms268_16, &NaturalGasNorms269}) {
    // RowOf takes the 1-based Row byte, so 6 reads the sixth element of the table.
    const LinearRow* row = RowOf(n->divergence, 6);
    ASSERT_NE(row, nullptr);
    EXPECT_NEAR(row->At(0.06), 1.92, 1e-12);
    // The product pins kDivergenceFactor: 2.8 * 1.92 = 5.376.
    EXPECT_NEAR(kDivergenceFactor * row->At(0.06), 5.376, 1e-12);
  }
  // Its range ends at 0.06 (0.05 for one analysis).
  EXPECT_TRUE(RowOf(NaturalGasNorms268.range, 6)->Contains(0.06));
  // Contains includes its edges, so 0.06 is inside the 268 row. The single-analysis variant ends
  // at 0.05, so the same fraction falls outside.
  EXPECT_FALSE(RowOf(NaturalGasNorms268_16.range, 6)->Contains(0.06));

  // Метан is row 1: no uncertainty, divergence or reference-gas error.
  for (const auto* n : {&NaturalGasNorms268, &NaturalGasNorms268_16, &NaturalGasNorms269}) {
    // The x values span Метан's range; a row with a and b both zero evaluates to zero at any x.
    for (double x : {40.0, 90.0, 99.97}) {
      EXPECT_EQ(RowOf(n->uncertainty, 1)->At(x), 0.0);
      EXPECT_EQ(RowOf(n->divergence, 1)->At(x), 0.0);
      EXPECT_EQ(RowOf(n->refGasError, 1)->At(x), 0.0);
    }
  }
  // н-Пентан (row 8): uncertainty b is 0.0001 for 268 and 268-16, 0.00014 for 269.
  EXPECT_EQ(RowOf(NaturalGasNorms268.uncertainty, 8)->b, 0.0001);
  EXPECT_EQ(RowOf(NaturalGasNorms268_16.uncertainty, 8)->b, 0.0001);
  EXPECT_EQ(RowOf(NaturalGasNorms269.uncertainty, 8)->b, 0.00014);
  // Азот differs by variant: row 13 of 268, 11 of 268-16, 17 of 269.
  EXPECT_NEAR(RowOf(NaturalGasNorms268.divergence, 13)->At(10), -0.7 * 10 + 12, 1e-12);
  EXPECT_NEAR(RowOf(NaturalGasNorms268_16.uncertainty, 11)->At(10), 0.12 * 10 + 0.0008, 1e-12);
  EXPECT_NEAR(RowOf(NaturalGasNorms269.divergence, 17)->At(10), -0.87 * 10 + 15, 1e-12);
  // Диоксид углерода: reference-gas error 0.03 x + 0.0004 in every variant.
  EXPECT_NEAR(RowOf(NaturalGasNorms268.refGasError, 10)->At(1), 0.0304, 1e-12);
  EXPECT_NEAR(RowOf(NaturalGasNorms268_16.refGasError, 10)->At(1), 0.0304, 1e-12);
  // Диоксид углерода is row 10 in 268 and 268-16 but row 14 in 269, matching the Row268, Row268_16
  // and Row269 bytes its reference entry stores.
  EXPECT_NEAR(RowOf(NaturalGasNorms269.refGasError, 14)->At(1), 0.0304, 1e-12);
  // Lower range bound of Метан: 38, 40, 37.5.
  EXPECT_EQ(RowOf(NaturalGasNorms268.range, 1)->low, 38);
  EXPECT_EQ(RowOf(NaturalGasNorms268_16.range, 1)->low, 40);
  EXPECT_EQ(RowOf(NaturalGasNorms269.range, 1)->low, 37.5);
}

// Contains is closed at both ends. Each edge is inside, and std::nextafter gives the adjacent
// double just beyond each edge, which must be outside.
TEST(NormTables, RangeBoundsBelongToTheRange) {
  const RangeRow& ethane = *RowOf(RangeTable268, 2);  // 0.001 .. 15
  EXPECT_TRUE(ethane.Contains(0.001));
  EXPECT_TRUE(ethane.Contains(15));
  EXPECT_FALSE(ethane.Contains(std::nextafter(0.001, 0.0)));
  EXPECT_FALSE(ethane.Contains(std::nextafter(15.0, 16.0)));
}

// RowOf maps Row byte k to element k - 1 and returns nullptr for 0 and for any k above the table's
// size. The 268-16 range table has 11 rows, so 11 gives the last element and 12 is already out.
TEST(NormTables, RowByteZeroOrBeyondTheTableIsNoData) {
  std::span<const RangeRow> t(RangeTable268_16);
  EXPECT_EQ(RowOf(t, 0), nullptr);
  EXPECT_EQ(RowOf(t, 12), nullptr);   // Кислород's 268-16 row after the МИ 268-16 patch
  EXPECT_EQ(RowOf(t, 255), nullptr);
  EXPECT_EQ(RowOf(t, 11), &RangeTable268_16[10]);
  // UncertaintyTable59 holds plain doubles, 17 of them, and RowOf works the same way on it: 17 is
  // the last row and 18 gives nullptr.
  EXPECT_EQ(RowOf(UncertaintyTable59, 18), nullptr);
  EXPECT_EQ(*RowOf(UncertaintyTable59, 17), 24.0);
}

// A band is closed at its upper edge, so 0.1 still gets 30 and the next value up gets 15. Below
// the lowest band, above the highest, and at 0 for SpreadBandTable76, At returns 0.
TEST(NormTables, BandsChooseByMoleFraction) {
  struct Case {
    const BandTable* table;
    double x, expected;
  } cases[] = {
      {&UncertaintyBandTable30, 0.01, 30}, {&UncertaintyBandTable30, 0.0099, 0},
      {&UncertaintyBandTable30, 0.1, 30},  {&UncertaintyBandTable30, 0.1000001, 15},
      {&UncertaintyBandTable30, 1, 15},    {&UncertaintyBandTable30, 30, 8},
      {&UncertaintyBandTable30, 60, 8},    {&UncertaintyBandTable30, 60.001, 0},
      {&SpreadBandTable30, 0.05, 27},      {&SpreadBandTable30, 0.5, 14},
      {&SpreadBandTable30, 4.1, 8},        {&UncertaintyBandTable76, 0.005, 30},
      {&UncertaintyBandTable76, 0.004, 0}, {&UncertaintyBandTable76, 0.5, 14},
      {&UncertaintyBandTable76, 95, 10},   {&UncertaintyBandTable76, 95.5, 0},
      {&SpreadBandTable76, 0.1, 33},       {&SpreadBandTable76, 1, 15},
      {&SpreadBandTable76, 2, 11},         {&SpreadBandTable76, 0, 0},
  };
  // Streaming c.x names the failing case. The spread limit below uses At(4.1) = 8 from these
  // cases: 0.01 * 8 * 4.1 = 0.328.
  for (const auto& c : cases) EXPECT_EQ(c.table->At(c.x), c.expected) << c.x;
  // A limit of МИ 01.11.30: 0.01 * r * mean for two analyses of 4.0 and 4.2.
  EXPECT_NEAR(0.01 * SpreadBandTable30.At(4.1) * 4.1, 0.328, 1e-12);
}

// A value on a bound shared by two neighbouring rows, here 1.0, is held by both, so Holds is
// closed at both ends. The two rows still differ in deviationHigh, 50 against 10.
TEST(NormTables, CalibrationGasDeviationRowsShareTheirBounds) {
  int rowsHolding1 = 0;
  for (const auto& r : GasDeviationTable59) rowsHolding1 += r.Holds(1.0) ? 1 : 0;
  EXPECT_EQ(rowsHolding1, 2);
  EXPECT_EQ(GasDeviationTable59[1].deviationHigh, 50);
  EXPECT_EQ(GasDeviationTable59[2].deviationHigh, 10);
  // 0.0009 lies below the first row's lower bound.
  EXPECT_FALSE(GasDeviationTable59[0].Holds(0.0009));
}

// The sizes equal the row counts of the methods. The indices below are zero-based, so
// RangeTable30[7] is row 8.
TEST(NormTables, RowsAsTheMethodsTabulate) {
  EXPECT_EQ(RangeTable30.size(), 12u);
  EXPECT_EQ(RangeTable36.size(), 15u);
  EXPECT_EQ(RangeTable76.size(), 14u);
  EXPECT_EQ(RangeTable59.size(), 17u);
  // МИ 01.11.30 row 8 (н-Гексан, C6+) and МИ 01.11.36 row 9 (the same pair).
  EXPECT_EQ(RangeTable30[7].high, 3.6);
  EXPECT_EQ(RangeTable36[8].high, 4);
  EXPECT_EQ(RangeTable36[14].low, 0.01);  // Вода
  // Р Газпром 5.9-2010: Метан 5..95 by range, 50..100 by Note 5; N = 3 limit 3.3 * 0.4.
  EXPECT_FALSE(RangeTable59[0].Contains(96));
  EXPECT_TRUE(Note5Table59[0].Contains(96));
  EXPECT_NEAR(3.3 * Spread3Table59[0], 1.32, 1e-12);
  // Index 16 is row 17, the last of the 17 rows of this method.
  EXPECT_EQ(Spread2Table59[16], 17.0);
}

// NormTable15152Copy returns a fresh array on each call. Raising the carbon-monoxide lower bound
// in one copy must leave the next copy at 0.0001, so a change made for one operation cannot leak
// into another.
TEST(NormTable15152, EachOperationWorksOnItsOwnCopy) {
  NormTable15152Rows rows = NormTable15152Copy();
  EXPECT_EQ(rows[kCarbonMonoxideRow15152].low, 0.0001);
  rows[kCarbonMonoxideRow15152].low = kRaisedCarbonMonoxideLow15152;
  EXPECT_EQ(NormTable15152Copy()[kCarbonMonoxideRow15152].low, 0.0001);
  // Метан 0.05 %: inside, uncertainty 0.01 * 0.05 * 20 = 0.01.
  EXPECT_TRUE(rows[0].Contains(0.05));
  EXPECT_NEAR(0.01 * 0.05 * rows[0].relative, 0.01, 1e-15);
  // rows[1] is closed at 0.00001 and at 0.1 and excludes 0.
  EXPECT_TRUE(rows[1].Contains(0.00001));
  EXPECT_TRUE(rows[1].Contains(0.1));
  EXPECT_FALSE(rows[1].Contains(0));
  EXPECT_EQ(rows[11].high, 100);
}

namespace {

// Linear search for the entry whose Name equals W(utf8Name), the test's UTF-8 name converted by W.
// Returns the first match, or nullptr when no entry matches.
const TYPE_COMP_PROPERTY* Entry(const char* utf8Name) {
  for (const auto& e : kComponentTable) {
    if (std::string(e.Name) == W(utf8Name)) return &e;
  }
  return nullptr;
}

}  // namespace

// Selection from a component through the reference table, as every user of
// the natural-gas norms does: variant by code and SingleAnalysis, row by the
// variant's Row byte of the component's entry.
TEST(NaturalGasNorms, RowsOfComponentsThroughTheReferenceTable) {
  // Each case names a component, the variant it selects, the expected Row byte, and that row's
  // range (low, high), uncertainty (ua, ub) and divergence (ra, rb) coefficients.
  const auto m268 = TMethodType::mt_268_13;
  const auto m269 = TMethodType::mt_269_13;
  struct Case {
    TMethodType code;
    uint8_t single;
    const char* name;
    int row;                  // 0: no norms
    double low, high, ua, ub, ra, rb;
  } cases[] = {
      {m268, 0, "2,2-Диметилпропан", 6, 0.0005, 0.06, 0.19, 0.00008, -218, 15},
      {m268, 1, "2,2-Диметилпропан", 6, 0.0025, 0.05, 0.19, 0.00008, -218, 15},
      {m269, 1, "2,2-Диметилпропан", 6, 0.0005, 0.06, 0.19, 0.00008, -218, 15},
      {m268, 0, "н-Пентан", 8, 0.001, 2, 0.14, 0.0001, -5.5, 12},
      {m269, 0, "н-Пентан", 8, 0.001, 2, 0.14, 0.00014, -5.5, 12},
      {m268, 0, "C6+", 9, 0.001, 1.5, 0.15, 0.00015, -7.3, 13},
      {m269, 0, "C6+", 9, 0.001, 1, 0.14, 0.00013, -11, 12},
      {m268, 0, "Кислород", 14, 0.005, 2, 0.16, 0.0007, -5.3, 13},
      {m268, 1, "Кислород", 0, 0, 0, 0, 0, 0, 0},
      {m269, 0, "Кислород", 18, 0.005, 2, 0.16, 0.0007, -5.3, 13},
      {m268, 0, "Гелий", 11, 0.001, 0.5, 0.15, 0.00013, -20, 12},
      {m268, 1, "Водород", 0, 0, 0, 0, 0, 0, 0},
      {m269, 0, "Водород", 16, 0.001, 0.5, 0.15, 0.00013, -16, 10},
      {m268, 0, "н-Гептан", 0, 0, 0, 0, 0, 0, 0},
      {m268, 0, "C7+", 0, 0, 0, 0, 0, 0, 0},
      {m269, 0, "C7+", 10, 0.001, 0.25, 0.14, 0.00013, -44, 12},
      {m269, 0, "Бензол", 12, 0.001, 0.05, 0.14, 0.00013, -225, 12.5},
      {m269, 0, "Толуол", 13, 0.001, 0.05, 0.14, 0.00013, -225, 12.5},
      {m268, 0, "Азот", 13, 0.005, 15, 0.14, 0.0008, -0.7, 12},
      {m268, 1, "Азот", 11, 0.005, 15, 0.12, 0.0008, -0.63, 10},
      {m269, 0, "Азот", 17, 0.005, 15, 0.14, 0.0008, -0.87, 15},
      {m269, 0, "Диоксид углерода", 14, 0.015, 10, 0.13, 0.0026, -1, 12},
      {m268, 1, "Метан", 1, 40, 99.97, 0, 0, 0, 0},
      {m268, 0, "Этилен", 0, 0, 0, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    // SCOPED_TRACE labels each failure with the name, the numeric code and the flag.
    SCOPED_TRACE(std::string(c.name) + " code " + std::to_string(static_cast<int>(c.code)) +
                 " single " + std::to_string(c.single));
    const TYPE_COMP_PROPERTY* e = Entry(c.name);
    ASSERT_NE(e, nullptr);
    const NaturalGasNorms* n = SelectNaturalGasNorms(c.code, c.single);
    ASSERT_NE(n, nullptr);
    // NaturalGasRowByte reads the entry's byte chosen by the variant's rowField. The same
    // component can therefore land on different rows, as Азот does with 13, 11 and 17.
    const uint8_t rowByte = NaturalGasRowByte(*n, *e);
    EXPECT_EQ(rowByte, c.row);
    // Fetched before the branch: a zero byte must give nullptr from RowOf. That is how a component
    // without norms shows, such as Кислород under 268-16 or н-Гептан under 268.
    const RangeRow* range = RowOf(n->range, rowByte);
    if (c.row == 0) {
      EXPECT_EQ(range, nullptr);
      continue;
    }
    ASSERT_NE(range, nullptr);
    EXPECT_EQ(range->low, c.low);
    EXPECT_EQ(range->high, c.high);
    // The uncertainty and divergence tables are read with the same byte without a null check. This
    // relies on the equal table sizes checked in VariantBySelectionRule.
    EXPECT_EQ(RowOf(n->uncertainty, rowByte)->a, c.ua);
    EXPECT_EQ(RowOf(n->uncertainty, rowByte)->b, c.ub);
    EXPECT_EQ(RowOf(n->divergence, rowByte)->a, c.ra);
    EXPECT_EQ(RowOf(n->divergence, rowByte)->b, c.rb);
  }
}
