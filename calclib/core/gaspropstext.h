// Texts of the property cells: the values, convergence and uncertainty
// columns of the property computation turned into the texts of the 22 rows
// of the property block and the 8 rows of the kcal block.
#pragma once

#include <array>
#include <initializer_list>
#include <string>

#include "calclib/core/gasprops.h"
#include "common/calcreport.h"

namespace vestra {

// One text per row of a cell (index as in PropertyColumn); an empty text
// leaves the cell as it is.
using ColumnTexts = std::array<std::string, kColumnRows>;

// Cell 0. Rows 0 (molar mass) and 1 (compressibility factor) always as
// FormatNumberText(numDigit); the other rows likewise with digitNoGost,
// otherwise fixed texts with 4 decimals for the relative densities and
// densities (rows 8, 9, 18, 19) and 2 decimals for the rest.
ColumnTexts ValueTexts(const PropertyColumn& values, bool digitNoGost, int numDigit);

// Cell 1: FormatDeviationText of every row that has a value.
ColumnTexts DeviationTexts(const PropertyColumn& values);

// Text of a property uncertainty u: u · factor (1.05 for МИ 268-16, else 1)
// as FormatNumberText(numDigit) with digitNoGost, otherwise as fixed text
// with UncertaintyDecimals decimals; at most 14 characters.
std::string UncertaintyText(double u, double factor, bool digitNoGost, int numDigit);

// Cell 2: UncertaintyText of every row that has a value.
ColumnTexts UncertaintyTexts(const PropertyColumn& uncert, double factor, bool digitNoGost, int numDigit);

// Rows whose value text is rounded to the decimals of its uncertainty: the
// molar calorific values, the relative densities and the densities.
inline constexpr std::initializer_list<int> kRoundedValueRows = {
    kRowIdealMolFireHigh, kRowIdealMolFireLow, kRowRealMolFireHigh, kRowRealMolFireLow,
    kRowIdealRelDensity, kRowIdealDensity, kRowRealRelDensity, kRowRealDensity};

// Rewrites the value text of each of `rows` whose uncertainty is known as the
// value with UncertaintyDecimals(uncertainty) decimals.
void RoundValueTexts(ColumnTexts& texts, const PropertyColumn& values, const PropertyColumn& uncert,
                     std::initializer_list<int> rows = kRoundedValueRows);

}  // namespace vestra

namespace vestra {

// Writes the non-empty texts of a column into cell `cell` (0..3) of the rows
// of the property block and the kcal block.
void StoreColumnTexts(INFORM_REPORT_PARAM& param, INFORM_REPORT_PARAM_KCAL& kcal, int cell,
                      const ColumnTexts& texts);

}  // namespace vestra
