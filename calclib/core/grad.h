// Calibration controls of the method libraries: calibration control (every
// library method), first calibration control (М-МВИ-268-13, М-МВИ-269-13)
// and calibration stability control (МИ ФР.1.31.2013.15152). Each takes the
// work record and the library's built-in method code, reads the input stream
// and rewrites the output stream with the header and one line per component.
#pragma once

#include <cstdint>

#include "calclib/core/normtables.h"
#include "calclib/core/numtext.h"
#include "common/workrecord.h"

namespace vestra {

// Calibration control. Codes 0 to 4 run the shared routine (calibration
// points of one analysis for 0 and 1, calibration factors for 2, peak
// responses against the reference gas for 3 and 4); code 8 a common
// calibration coefficient over three analyses; code 9 a straight line
// through the origin fitted over three analyses. Any other code writes the
// framed "not available" result.
void CalcControlGrad(TYPE_DATA_ALL_DLL* work, TMethodType code);

// First calibration control with two reference gases (codes 3 and 4; the
// analyses are grouped by the reference gas that their calibration used).
void CalcControlFirstGrad(TYPE_DATA_ALL_DLL* work, TMethodType code);

// Calibration stability control: the first analysis against the certified
// mole fractions of the reference gas, 5 % at most.
void CalcControlStabGrad(TYPE_DATA_ALL_DLL* work, TMethodType code);

// Least-squares polynomial y ≈ Σ_{j=first..degree} coef[j]·x^j over the n
// points (x_p, y_p), the coefficients below `first` held at 0: normal
// equations A[s][e] = Σ x^(s+e), B[e] = Σ y·x^e, Gaussian elimination
// without pivoting over rows and columns first..degree, back substitution.
// coef[0..3] are always written (0 when unsolved). Returns false, leaving
// the coefficients 0, when degree lies outside 0..3, first outside
// 0..degree, or a pivot is 0 (for a line through the origin: all x are 0).
bool BuildNormalEquations(const double* x, const double* y, int degree, double coef[4], int first,
                          int n);

// The calibration bands of a natural-gas component: 20-40 % and 70-90 % of
// the upper bound of its range (b = high · percent · 0.01).
struct CalibrationBands {
  double b20, b40, b70, b90;
};
CalibrationBands BandsOfUpperBound(double high);
// The bands widened outward by the tolerance of their magnitude when the
// method's number rules ask for it (rangeTolerance): the lower ends narrowed
// (RangeToleranceBound(b, 0)), the upper ends raised (…, 1).
CalibrationBands WidenBands(const CalibrationBands& bands, const NumberTextRules& rules);

// Reference-gas error check of the natural-gas methods: the certified error,
// scaled by its last digits where the method's number rules ask for it
// (scaleByLastDigit), against the limit a·x + b at the certified mole
// fraction x. True when the error exceeds the limit.
bool RefGasErrorExceeds(const LinearRow& limit, double certifiedError, double x,
                        const NumberTextRules& rules);

}  // namespace vestra
