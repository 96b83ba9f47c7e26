// Number texts of the system: written with "," as decimal separator from
// std::to_chars digits (never printf or streams, whatever the process locale),
// rounded half away from zero on the shortest round-trip decimal digits of the
// double; and their reader. A value that is not finite is written as the
// no-value text " -".
#pragma once

#include <string>

namespace vestra {

// Fixed text of x with d decimals: x rounded half away from zero to at most
// 10 significant digits and to at most d decimals (whichever is coarser),
// written with exactly d decimals, "-" for a negative value, at least one
// digit before the separator and no separator when d is 0. A value whose
// integer part has more than 10 digits is written in exponent form.
std::string FixedNumberText(double x, int decimals);

// General text of x: the shortest text with up to `significant` digits, no
// trailing zeros, no separator for an integer value ("10", "0,5"); a value
// below 0.00001 in magnitude, or one with more integer digits than
// `significant`, in exponent form ("1,2E-6").
std::string GeneralNumberText(double x, int significant = 15);

// Reads a number text written with "," or "." as separator (and an optional
// exponent). Returns false when the text is not a whole number text.
bool ParseNumberText(const std::string& text, double& value);

}  // namespace vestra
