// The widest number texts that a report cell can receive, made by the
// calculation's own number-text functions at the highest digit setting
// (8 digits): a 15-byte result field holds up to 14 characters, and at 8
// digits a small value fills all of them ("0,000012345679"), wider than any
// large value the same field receives. Layout tests fill their number cells
// with these texts instead of hand-typed ones, so that a cell too narrow for
// what the engine writes shows as cut.
#pragma once

#include <string>

#include "calclib/core/numtext.h"

namespace testsupport {

constexpr int kHighestDigits = 8;

// A small value at 8 significant digits: 14 characters.
inline std::string WidestSmallNumber() { return vestra::NumberText(kHighestDigits, 0.0000123456789012); }

// A large value as the engine writes it at 8 digits.
inline std::string WidestLargeNumber() { return vestra::NumberText(kHighestDigits, 13245.12345678); }

// The mole fraction of a trace component at 0.002 %.
inline std::string TraceNumber() { return vestra::NumberText(kHighestDigits, 0.0020996766271); }

// An expanded uncertainty of a small value: "±" and the rest of the 14
// characters.
inline std::string WidestUncertainty() { return "±" + vestra::NumberText(kHighestDigits, 0.00012345678901); }

// A deviation text of a small value.
inline std::string WidestDeviation() {
  char out[16] = {};
  vestra::FormatDeviationText(0.0000123456789, out);
  return out;
}

// The widest of the number texts above.
inline std::string WidestNumber() {
  const std::string small = WidestSmallNumber(), large = WidestLargeNumber();
  return small.size() >= large.size() ? small : large;
}

}  // namespace testsupport
