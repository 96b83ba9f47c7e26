// The arithmetic that every calculation shares: a square, and a division and
// a square root that give "no value" (NaN) where they cannot be computed. A
// cell whose value is NaN shows as " -": no text ever shows "inf" or "nan".
#pragma once

#include <cmath>
#include <limits>

namespace vestra {

inline constexpr double kNoValue = std::numeric_limits<double>::quiet_NaN();

constexpr double Square(double v) { return v * v; }

// a / b, or no value when b is 0 (a NaN operand gives no value as well).
inline double GuardedRatio(double a, double b) { return b == 0 ? kNoValue : a / b; }

// √v, or no value for a negative v.
inline double GuardedRoot(double v) { return v < 0 ? kNoValue : std::sqrt(v); }

}  // namespace vestra
