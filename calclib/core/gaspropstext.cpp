/*
 * Turns the value, convergence and uncertainty columns into per-row cell texts and writes them
 * into the report's property and kcal blocks. ValueTexts, DeviationTexts and UncertaintyTexts each
 * build a ColumnTexts. RoundValueTexts then rewrites chosen value texts to the decimals of their
 * uncertainties. StoreColumnTexts copies the non-empty texts into one cell.
 */
#include "calclib/core/gaspropstext.h"

#include <cmath>

#include "calclib/core/numtext.h"
#include "common/fixedtext.h"

namespace vestra {

namespace {

// Truncates to kNumberTextMax characters so that a fixed text fits its report field.
std::string Cut(std::string t) {
  if (t.size() > static_cast<std::size_t>(kNumberTextMax)) t.resize(kNumberTextMax);
  return t;
}

bool IsDensityRow(int row) {
  return row == kRowIdealRelDensity || row == kRowIdealDensity || row == kRowRealRelDensity ||
         row == kRowRealDensity;
}

}  // namespace

ColumnTexts ValueTexts(const PropertyColumn& values, bool digitNoGost, int numDigit) {
  ColumnTexts t;
  for (int row = 0; row < kColumnRows; ++row) {
    const double v = values[row];
    // digitNoGost routes every row through NumberText, which rows 0 and 1 use in any case.
    if (row == kRowMolMass || row == kRowCompress || digitNoGost)
      t[row] = NumberText(numDigit, v);
    else
      t[row] = Cut(FixedNumberText(v, IsDensityRow(row) ? 4 : 2));
  }
  return t;
}

ColumnTexts DeviationTexts(const PropertyColumn& values) {
  ColumnTexts t;
  for (int row = 0; row < kColumnRows; ++row) {
    char cell[kNumberCellSize];
    FormatDeviationText(values[row], cell);
    t[row] = cell;
  }
  return t;
}

std::string UncertaintyText(double u, double factor, bool digitNoGost, int numDigit) {
  const double v = u * factor;
  if (digitNoGost) return NumberText(numDigit, v);
  return Cut(FixedNumberText(v, UncertaintyDecimals(v)));
}

ColumnTexts UncertaintyTexts(const PropertyColumn& uncert, double factor, bool digitNoGost, int numDigit) {
  ColumnTexts t;
  // A NaN row stays an empty text, so StoreColumnTexts leaves that cell unchanged.
  for (int row = 0; row < kColumnRows; ++row)
    if (!std::isnan(uncert[row])) t[row] = UncertaintyText(uncert[row], factor, digitNoGost, numDigit);
  return t;
}

void RoundValueTexts(ColumnTexts& texts, const PropertyColumn& values, const PropertyColumn& uncert,
                     std::initializer_list<int> rows) {
  for (int row : rows)
    if (std::isfinite(uncert[row]))
      texts[row] = Cut(FixedNumberText(values[row], UncertaintyDecimals(uncert[row])));
}

void StoreColumnTexts(INFORM_REPORT_PARAM& param, INFORM_REPORT_PARAM_KCAL& kcal, int cell,
                      const ColumnTexts& texts) {
  if (cell < 0 || cell > 3) return;
  for (int row = 0; row < kColumnRows; ++row) {
    const std::string& t = texts[static_cast<std::size_t>(row)];
    if (t.empty()) continue;
    // Rows from kColumnParamRows up map to kcal rows; for example, column row 24 becomes kcal row
    // 2.
    if (row < kColumnParamRows)
      SetFieldText(param.Rows[row].szValue[cell], t);
    else
      SetFieldText(kcal.Rows[row - kColumnParamRows].szValue[cell], t);
  }
}

}  // namespace vestra
