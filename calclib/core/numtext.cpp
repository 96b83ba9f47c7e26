/*
 * Builds the number texts of result cells and picks decimals for uncertainties and deviations. The
 * formatters choose a decimal count, render with FixedNumberText, cut to the cell, trim trailing
 * zeros and copy through CopyCell. UncertaintyDecimalsImpl renders candidate texts and inspects
 * their last digits. LibraryNumberTextRules picks the per-method rules, and the *By functions
 * dispatch on them.
 */
#include "calclib/core/numtext.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

namespace vestra {
namespace {

bool IsSeparator(char c) { return c == ',' || c == '.'; }

// Removes trailing zeros when the text holds a separator.
void TrimZeros(std::string& t) {
  // Only a text with a separator is trimmed, so "100" keeps its zeros; "2,00" becomes "2," and the
  // caller restores or drops the bare separator.
  if (t.find_first_of(",.") == std::string::npos) return;
  while (!t.empty() && t.back() == '0') t.pop_back();
}

// Copies at most kNumberTextMax characters plus a terminator, so out needs kNumberTextMax + 1
// bytes.
void CopyCell(const std::string& t, char* out) {
  std::size_t n = t.size() < static_cast<std::size_t>(kNumberTextMax) ? t.size() : kNumberTextMax;
  std::memcpy(out, t.data(), n);
  out[n] = 0;
}

// Steps shared by the deviation texts after the decimals are chosen.
void DeviationTextWithDecimals(double x, int decimals, char* out) {
  if (!std::isfinite(x)) return SetNoValueText(out);
  std::string t = FixedNumberText(x, decimals);
  if (t.size() > static_cast<std::size_t>(kNumberTextMax)) t.resize(kNumberTextMax);
  TrimZeros(t);
  // A bare separator after more than one character is dropped, as "12," becomes "12"; otherwise it
  // gets a "0", as "5," becomes "5,0".
  if (!t.empty() && IsSeparator(t.back())) {
    if (t.size() > 2)
      t.pop_back();
    else
      t.push_back('0');
  }
  CopyCell(t, out);
}

// Steps 1 to 4 of the uncertainty decimals; `lastDigit3` adds the rule for a
// last digit 3.
int32_t UncertaintyDecimalsImpl(double u, bool lastDigit3) {
  if (std::isnan(u)) return 1;
  if (u >= 10) return 0;
  // From 1 to 10 the one-decimal text decides: 2.96 rounds to "3,0" and gets 0 decimals, while 2.5
  // stays "2,5" and gets 1.
  if (u >= 1) return FixedNumberText(u, 1)[0] > '2' ? 0 : 1;
  if (u == 0) return 1;
  int d = 1 + MagnitudeThresholdsBelow(u);
  std::string t = FixedNumberText(u, d);
  double back = 0;
  // When rounding reaches 1 or more (0.96 at d = 1 reads "1,0"), d is kept.
  if (ParseNumberText(t, back) && back >= 1) return d;
  char c = t.back();
  // A last digit 1 or 2 asks for one decimal more: 0.015 gives d = 2 and "0,02", so 3 decimals.
  if (c == '1' || c == '2') return d + 1;
  // 0.029 reads "0,03" at d = 2 but "0,029" one decimal finer, whose next-to-last digit is 2, so
  // this rule gives 3 decimals where the simple rule keeps 2.
  if (c == '3' && lastDigit3) {
    std::string finer = FixedNumberText(u, d + 1);
    if (finer.size() >= 2 && finer[finer.size() - 2] == '2') return d + 1;
  }
  return d;
}

}  // namespace

void SetNoValueText(char* out) { std::memcpy(out, kNoValueText, sizeof kNoValueText); }

int MagnitudeThresholdsBelow(double x) {
  double threshold = 0.1;
  int count = 0;
  for (int i = 0; i < 10; ++i) {
    if (x >= threshold) break;
    ++count;
    threshold *= 0.1;
  }
  return count;
}

void FormatNumberText(int32_t digits, double x, char* out) {
  if (!std::isfinite(x)) return SetNoValueText(out);
  int d;
  if (x >= 1) {
    d = digits - 1;
    if (x >= 10) --d;
    if (x >= 100) --d;
    if (d < 0) d = 0;
  } else if (x == 0) {
    d = 1;
  } else {
    d = digits + MagnitudeThresholdsBelow(x);
  }
  // Example: digits 4 and x = 0.0123 lies below 0.1 only, so d = 5 and "0,01230" trims to
  // "0,0123"; x = 123.456 gets d = 1, giving "123,5".
  std::string t = FixedNumberText(x, d);
  if (t.size() > static_cast<std::size_t>(kNumberTextMax)) t.resize(kNumberTextMax);
  TrimZeros(t);
  if (!t.empty() && IsSeparator(t.back())) t.push_back('0');
  CopyCell(t, out);
}

std::string NumberText(int32_t digits, double x) {
  char cell[kNumberCellSize];
  FormatNumberText(digits, x, cell);
  return cell;
}

int32_t UncertaintyDecimals(double u) { return UncertaintyDecimalsImpl(u, true); }

int32_t UncertaintyDecimalsSimple(double u) { return UncertaintyDecimalsImpl(u, false); }

void FormatDeviationText(double x, char* out) {
  int d;
  if (x >= 1 && x < 10)
    d = 1;
  else if (x >= 10)
    d = 0;
  else if (x == 0)
    d = 1;
  else
    d = 2 + MagnitudeThresholdsBelow(x);
  DeviationTextWithDecimals(x, d, out);
}

void FormatDeviationTextPlain(double x, char* out) {
  int d = x == 0 ? 1 : 2 + MagnitudeThresholdsBelow(x);
  DeviationTextWithDecimals(x, d, out);
}

double RangeToleranceBound(double x, uint8_t upper) {
  struct Row {
    double minus, plus;
  };
  Row row;
  if (x >= 0.001 && x <= 0.01)
    row = {50, 100};
  else if (x > 0.01 && x <= 0.1)
    row = {50, 50};
  else if (x > 0.1 && x <= 1)
    row = {20, 20};
  else if (x > 1 && x <= 10)
    row = {5, 5};
  else if (x > 10 && x <= 40)
    row = {3, 3};
  else
    return x;
  // Any upper other than 1 narrows. For example, 0.5 widens to 0.6 and narrows to 0.4, and 0.005
  // gives 0.01 and 0.0025.
  long double factor = upper == 1 ? row.plus * 0.01L + 1.0L : 1.0L - row.minus * 0.01L;
  return static_cast<double>(x * factor);
}

double ScaleByLastDigit(double x) {
  std::string t = GeneralNumberText(x);
  double f = 1;
  char last = t.back();
  if (last == '1')
    f = 0.9;
  else if (last == '2')
    f = 0.95;
  else if (last >= '3' && last <= '9')
    f = 0.7;
  // A text ending in "12" first takes 0.95, then 0.9 from the next-to-last "1"; one ending in "45"
  // keeps 0.7.
  if (t.size() > 1) {
    char before = t[t.size() - 2];
    if (before == '1')
      f = 0.9;
    else if (before == '2')
      f = 0.95;
  }
  return x * f;
}

NumberTextRules LibraryNumberTextRules(TMethodType method) {
  switch (method) {
    case TMethodType::mt_268_13:
    case TMethodType::mt_269_13:
      return {UncertaintyRule::LastDigit3, DeviationStyle::Reduced, true, true};
    case TMethodType::mt_15152:
      return {UncertaintyRule::None, DeviationStyle::Plain, false, false};
    default:
      return {UncertaintyRule::Simple, DeviationStyle::Reduced, false, false};
  }
}

double CertifiedErrorBy(const NumberTextRules& rules, double x) {
  return rules.scaleByLastDigit ? ScaleByLastDigit(x) : x;
}

int32_t UncertaintyDecimalsBy(UncertaintyRule rule, double u) {
  return rule == UncertaintyRule::LastDigit3 ? UncertaintyDecimals(u) : UncertaintyDecimalsSimple(u);
}

void FormatDeviationTextBy(DeviationStyle style, double x, char* out) {
  if (style == DeviationStyle::Plain)
    FormatDeviationTextPlain(x, out);
  else
    FormatDeviationText(x, out);
}

}  // namespace vestra
