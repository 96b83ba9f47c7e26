// Number texts and rounding helpers of the calculation results.
//
// Every number that a result record shows is a text of at most 14 characters
// in a 15-byte cell. The decimal separator is always ",", whatever the
// process locale: the texts are built from std::to_chars digits, never from
// printf or streams. Rounding is half away from zero on the decimal value of
// the double (its shortest round-trip digits), so 0.125 to two decimals gives
// "0,13" and 5.25 to one decimal "5,3". A value that is not finite never
// reaches a text: it shows as the no-value text " -".
#pragma once

#include <cstdint>
#include <string>

#include "common/numbertext.h"
#include "common/resultcells.h"
#include "common/workrecord.h"

namespace vestra {

// Writes " -" into a 15-byte cell.
void SetNoValueText(char* out);

// How many of the thresholds 0.1, 0.01, ... (at most ten, each the previous
// times 0.1 in double precision) x lies below; counting stops at the first
// threshold that x reaches. 0 for x >= 0.1, 10 for a negative x.
int MagnitudeThresholdsBelow(double x);

// Number text of a result cell (out: 15 bytes). Decimals: digits-1 for
// x >= 1 (one less from 10, one less again from 100, never below 0); 1 for 0;
// otherwise digits + MagnitudeThresholdsBelow(x). The fixed text is cut to 14
// characters, trailing zeros after the separator are removed, and a bare
// separator gets one "0" back.
void FormatNumberText(int32_t digits, double x, char* out);
std::string NumberText(int32_t digits, double x);

// Decimals to which an uncertainty u and the value it qualifies are rounded:
// two significant digits when the first significant digit of u is 1 or 2,
// one otherwise. UncertaintyDecimals also keeps two digits when u only
// rounded up to a leading 3 from below 0.3 of its decade.
int32_t UncertaintyDecimals(double u);
int32_t UncertaintyDecimalsSimple(double u);

// Deviation text (out: 15 bytes). FormatDeviationText gives 1 decimal for
// 1 <= x < 10 and none from 10 on; the plain form gives 2 decimals for every
// value of 0.1 and more. Both give 2 + MagnitudeThresholdsBelow(x) decimals
// below 0.1 and "0,0" for 0.
void FormatDeviationText(double x, char* out);
void FormatDeviationTextPlain(double x, char* out);

// x widened (upper = 1) or narrowed (upper = 0) by the tolerance of its
// magnitude row:
//   0.001 <= x <= 0.01: -50 % / +100 %;  0.01 < x <= 0.1: -50 % / +50 %;
//   0.1 < x <= 1: 20 %;  1 < x <= 10: 5 %;  10 < x <= 40: 3 %.
// Outside these rows x comes back unchanged.
double RangeToleranceBound(double x, uint8_t upper);

// x times a factor chosen from the last characters of its general text:
// last "1" -> 0.9, "2" -> 0.95, "3".."9" -> 0.7, else 1; a next-to-last "1"
// or "2" overrides with 0.9 or 0.95.
double ScaleByLastDigit(double x);

// Which uncertainty-decimals rule and which deviation text a calculation
// uses. The rules are chosen by an argument, never by how the code is built.
enum class UncertaintyRule : uint8_t {
  LastDigit3,  // UncertaintyDecimals
  Simple,      // UncertaintyDecimalsSimple
  None,        // the method rounds no uncertainties
};
enum class DeviationStyle : uint8_t {
  Reduced,  // FormatDeviationText
  Plain,    // FormatDeviationTextPlain
};

struct NumberTextRules {
  UncertaintyRule uncertainty;
  DeviationStyle deviation;
  bool rangeTolerance;    // RangeToleranceBound widens calibration bands
  bool scaleByLastDigit;  // ScaleByLastDigit scales certified errors
};

// The rules of the calculation library of a method, and those of the main
// program's own calculations.
NumberTextRules LibraryNumberTextRules(TMethodType method);
constexpr NumberTextRules kMainProgramNumberTextRules{UncertaintyRule::LastDigit3,
                                                      DeviationStyle::Reduced, true, false};

// A certified error as the rules judge it: ScaleByLastDigit(x) when they
// scale by the last digit, else x.
double CertifiedErrorBy(const NumberTextRules& rules, double x);

// Dispatch by rule. UncertaintyRule::None gives the simple rule's decimals.
int32_t UncertaintyDecimalsBy(UncertaintyRule rule, double u);
void FormatDeviationTextBy(DeviationStyle style, double x, char* out);

}  // namespace vestra
