// Norm tables of the calculation methods: constant data of the libraries
// (and of the main program for its own calculations).
//
// A table indexed by component is an array of rows; the row of a component is
// its method's Row byte of the reference table minus 1. A Row byte of 0 means
// that the method has no norms for the component, and a Row byte beyond the
// table's rows is treated the same way (RowOf returns nullptr for both).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "common/compprop.h"
#include "common/workrecord.h"

namespace vestra {

// {low, high}, mole %: x is inside when low <= x <= high (both bounds included).
struct RangeRow {
  double low;
  double high;
  bool Contains(double x) const { return low <= x && x <= high; }
};

// {a, b}: the norm for a mole fraction x (%) is a*x + b.
struct LinearRow {
  double a;
  double b;
  double At(double x) const { return a * x + b; }
};

// One row of the МИ ФР.1.31.2013.15152 norm table: range and relative
// expanded uncertainty, % (three f64, 24 bytes).
struct NormRow15152 {
  double low;
  double high;
  double relative;
  bool Contains(double x) const { return low <= x && x <= high; }
};
static_assert(sizeof(NormRow15152) == 24);

// Concentration bands [l1, h1], (h1, h2], (h2, h3] with one value each,
// chosen by a mole fraction; a fraction outside all three bands gives 0.
struct BandTable {
  double l1, h1, h2, h3;
  std::array<double, 3> value;
  double At(double x) const {
    if (l1 <= x && x <= h1) return value[0];
    if (h1 < x && x <= h2) return value[1];
    if (h2 < x && x <= h3) return value[2];
    return 0.0;
  }
};

// Permissible relative deviation of a calibration gas from the sample, by a
// closed mole-fraction interval [low, high] (both bounds belong to the row).
struct DeviationBandRow {
  double low;
  double high;
  double deviationLow;
  double deviationHigh;
  bool Holds(double x) const { return low <= x && x <= high; }
};

// The row that a 1-based Row byte selects, or nullptr when the byte is 0 or
// lies beyond the table.
template <typename Row>
inline const Row* RowOf(std::span<const Row> table, uint8_t rowByte) {
  if (rowByte == 0 || rowByte > table.size()) return nullptr;
  return &table[rowByte - 1];
}

template <typename Row, std::size_t N>
inline const Row* RowOf(const std::array<Row, N>& table, uint8_t rowByte) {
  return RowOf(std::span<const Row>(table), rowByte);
}

// ---------------------------------------------------------------------------
// М-МВИ-268-13 and М-МВИ-269-13: four families in three variants.

extern const std::array<RangeRow, 14> RangeTable268;
extern const std::array<LinearRow, 14> UncertCoef268;
extern const std::array<LinearRow, 14> DivergCoef268;
extern const std::array<LinearRow, 14> RefGasErrorCoef268;

extern const std::array<RangeRow, 11> RangeTable268_16;
extern const std::array<LinearRow, 11> UncertCoef268_16;
extern const std::array<LinearRow, 11> DivergCoef268_16;
extern const std::array<LinearRow, 11> RefGasErrorCoef268_16;

extern const std::array<RangeRow, 18> RangeTable269;
extern const std::array<LinearRow, 18> UncertCoef269;
extern const std::array<LinearRow, 18> DivergCoef269;
extern const std::array<LinearRow, 18> RefGasErrorCoef269;

// The permissible relative divergence of two parallel analyses is this factor
// times the divergence coefficient r = a*x + b.
constexpr double kDivergenceFactor = 2.8;

// Which Row byte of a reference-table entry selects a natural-gas variant.
enum class NaturalGasRowField : uint8_t { Row268, Row268_16, Row269 };

// One variant of the natural-gas norms: the four families side by side.
struct NaturalGasNorms {
  NaturalGasRowField rowField;
  std::span<const RangeRow> range;
  std::span<const LinearRow> uncertainty;   // U = a*x + b, absolute, mole %
  std::span<const LinearRow> divergence;    // r = a*x + b, %
  std::span<const LinearRow> refGasError;   // limit of a reference-gas error, mole %
};

extern const NaturalGasNorms NaturalGasNorms268;
extern const NaturalGasNorms NaturalGasNorms268_16;
extern const NaturalGasNorms NaturalGasNorms269;

// Variant by method code and the work record's SingleAnalysis: code 3 takes
// the 268 variant, or the 268-16 variant when SingleAnalysis is 1; code 4 the
// 269 variant whatever SingleAnalysis says; any other code has none (nullptr).
const NaturalGasNorms* SelectNaturalGasNorms(TMethodType code, uint8_t singleAnalysis);

// The Row byte of a reference-table entry that selects its rows in a variant
// (0: the variant has no norms for the component).
uint8_t NaturalGasRowByte(const NaturalGasNorms& norms, const TYPE_COMP_PROPERTY& entry);

// ---------------------------------------------------------------------------
// Р Газпром 5.9-2010 (17 rows by Row59).

extern const std::array<RangeRow, 17> RangeTable59;
extern const std::array<RangeRow, 17> Note5Table59;
extern const std::array<double, 17> UncertaintyTable59;   // relative, %
extern const std::array<double, 17> Spread2Table59;       // two analyses, %
extern const std::array<double, 17> Spread3Table59;       // three analyses, %
extern const std::array<DeviationBandRow, 5> GasDeviationTable59;
// Relative reproducibility of two analyses, % (quality and acceptability control).
extern const std::array<double, 17> ReproTable59;

// ---------------------------------------------------------------------------
// МИ 01.11.30 (by Row30) and МИ 01.11.36 (by Row36), with their bands.

extern const std::array<RangeRow, 12> RangeTable30;
extern const std::array<RangeRow, 15> RangeTable36;
// Relative expanded uncertainty and permissible relative difference, %.
extern const BandTable UncertaintyBandTable30;
extern const BandTable SpreadBandTable30;
// Permissible relative difference of two analyses in acceptability control, %.
extern const BandTable AcceptSpreadBandTable30;

// ---------------------------------------------------------------------------
// МИ 01.11.76 (by Row36 as set for method 8), with its bands.

extern const std::array<RangeRow, 14> RangeTable76;
extern const BandTable UncertaintyBandTable76;
extern const BandTable SpreadBandTable76;
// Relative trueness norm of a measured against a certified value, % (quality control).
extern const BandTable TruenessBandTable76;

// ---------------------------------------------------------------------------
// МИ ФР.1.31.2013.15152 (by Row36 as set for method 9).

extern const std::array<NormRow15152, 12> NormTable15152;

// The one bound of the table that an operation may change: the lower bound of
// "Монооксид углерода" (row index 9) is the stored value at the start of every
// operation that uses the table, and may be raised for the rest of that
// operation. Each operation works on its own copy, made by NormTable15152Copy.
constexpr std::size_t kCarbonMonoxideRow15152 = 9;
constexpr double kRaisedCarbonMonoxideLow15152 = 0.005;

using NormTable15152Rows = std::array<NormRow15152, 12>;
inline NormTable15152Rows NormTable15152Copy() { return NormTable15152; }

// Row byte of "Метан" in the table.
constexpr uint8_t kMethaneRowByte15152 = 1;
constexpr double kMethaneRaisedHigh15152 = 100;

// The range of the row that a Row byte selects in an operation's copy of the
// table (none for a byte of 0 or beyond the table), under the methane rule:
// when the row is methane's and x lies above its upper bound, the range
// reaches up to 100 % and the lower bound of "Монооксид углерода" in `table`
// is raised for the rest of the operation.
std::optional<RangeRow> Range15152(NormTable15152Rows& table, uint8_t rowByte, double x);

}  // namespace vestra
