#include "calclib/core/numtext.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

namespace vestra {
namespace {

// A finite, non-negative decimal value: 0.digits x 10^point, digits without
// leading zeros ("" for zero). point is the number of digits before the
// decimal point (0 or negative for values below 0.1).
struct Decimal {
  std::string digits;
  int point = 0;
};

// The shortest round-trip decimal digits of |x| (x finite).
Decimal ToDecimal(double x) {
  Decimal dec;
  x = std::fabs(x);
  if (x == 0) return dec;
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
  std::string_view text(buf, static_cast<std::size_t>(res.ptr - buf));
  std::size_t e = text.find('e');
  for (std::size_t i = 0; i < e; ++i)
    if (text[i] != '.') dec.digits.push_back(text[i]);
  int exponent = 0;
  std::string_view exp = text.substr(e + 1);
  if (!exp.empty() && exp.front() == '+') exp.remove_prefix(1);
  std::from_chars(exp.data(), exp.data() + exp.size(), exponent);
  dec.point = exponent + 1;
  while (!dec.digits.empty() && dec.digits.back() == '0') dec.digits.pop_back();
  return dec;
}

// Keeps the first `keep` significant digits, rounding half away from zero on
// the decimal digits. keep may be 0 or negative (the value may round to 0 or
// up to one unit of a higher place).
void RoundDigits(Decimal& dec, int keep) {
  if (dec.digits.empty() || keep >= static_cast<int>(dec.digits.size())) return;
  if (keep < 0) {
    dec.digits.clear();
    return;
  }
  bool up = dec.digits[static_cast<std::size_t>(keep)] >= '5';
  dec.digits.resize(static_cast<std::size_t>(keep));
  if (up) {
    int i = keep - 1;
    while (i >= 0 && dec.digits[static_cast<std::size_t>(i)] == '9') {
      dec.digits[static_cast<std::size_t>(i)] = '0';
      --i;
    }
    if (i >= 0) {
      ++dec.digits[static_cast<std::size_t>(i)];
    } else {
      dec.digits.insert(dec.digits.begin(), '1');
      ++dec.point;
    }
  }
  while (!dec.digits.empty() && dec.digits.back() == '0') dec.digits.pop_back();
  if (dec.digits.empty()) dec.point = 0;
}

char DigitAt(const Decimal& dec, int index) {
  if (index < 0 || index >= static_cast<int>(dec.digits.size())) return '0';
  return dec.digits[static_cast<std::size_t>(index)];
}

std::string IntegerText(long long v) {
  char buf[32];
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, res.ptr);
}

// Exponent form: "d,dddE<exponent>", trailing zeros of the mantissa removed.
std::string ExponentText(bool negative, const Decimal& dec) {
  std::string t = negative ? "-" : "";
  t.push_back(dec.digits[0]);
  if (dec.digits.size() > 1) {
    t.push_back(',');
    t.append(dec.digits, 1, std::string::npos);
  }
  t.push_back('E');
  t += IntegerText(dec.point - 1);
  return t;
}

bool IsSeparator(char c) { return c == ',' || c == '.'; }

// Removes trailing zeros when the text holds a separator.
void TrimZeros(std::string& t) {
  if (t.find_first_of(",.") == std::string::npos) return;
  while (!t.empty() && t.back() == '0') t.pop_back();
}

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
  if (u >= 1) return FixedNumberText(u, 1)[0] > '2' ? 0 : 1;
  if (u == 0) return 1;
  int d = 1 + MagnitudeThresholdsBelow(u);
  std::string t = FixedNumberText(u, d);
  double back = 0;
  if (ParseNumberText(t, back) && back >= 1) return d;
  char c = t.back();
  if (c == '1' || c == '2') return d + 1;
  if (c == '3' && lastDigit3) {
    std::string finer = FixedNumberText(u, d + 1);
    if (finer.size() >= 2 && finer[finer.size() - 2] == '2') return d + 1;
  }
  return d;
}

}  // namespace

void SetNoValueText(char* out) { std::memcpy(out, kNoValueText, sizeof kNoValueText); }

std::string FixedNumberText(double x, int decimals) {
  if (!std::isfinite(x)) return kNoValueText;
  if (decimals < 0) decimals = 0;
  Decimal dec = ToDecimal(x);
  bool negative = x < 0;
  if (dec.point > 10) {
    RoundDigits(dec, 10);
    return ExponentText(negative, dec);
  }
  int keep = dec.point + decimals;
  RoundDigits(dec, keep < 10 ? keep : 10);
  if (dec.point > 10) return ExponentText(negative, dec);
  std::string t = (negative && !dec.digits.empty()) ? "-" : "";
  if (dec.point <= 0) {
    t.push_back('0');
  } else {
    for (int i = 0; i < dec.point; ++i) t.push_back(DigitAt(dec, i));
  }
  if (decimals > 0) {
    t.push_back(',');
    for (int j = 0; j < decimals; ++j) t.push_back(DigitAt(dec, dec.point + j));
  }
  return t;
}

std::string GeneralNumberText(double x) {
  if (!std::isfinite(x)) return kNoValueText;
  Decimal dec = ToDecimal(x);
  RoundDigits(dec, 15);
  if (dec.digits.empty()) return "0";
  bool negative = x < 0;
  if (dec.point < -4 || dec.point > 15) return ExponentText(negative, dec);
  std::string t = negative ? "-" : "";
  if (dec.point <= 0) {
    t.push_back('0');
  } else {
    for (int i = 0; i < dec.point; ++i) t.push_back(DigitAt(dec, i));
  }
  int fraction = static_cast<int>(dec.digits.size()) - dec.point;
  if (fraction > 0) {
    t.push_back(',');
    for (int j = 0; j < fraction; ++j) t.push_back(DigitAt(dec, dec.point + j));
  }
  return t;
}

bool ParseNumberText(const std::string& text, double& value) {
  std::string t = text;
  for (char& c : t) {
    if (c == ',') c = '.';
    if (c == 'E') c = 'e';
  }
  const char* begin = t.data();
  const char* end = t.data() + t.size();
  auto res = std::from_chars(begin, end, value, std::chars_format::general);
  return res.ec == std::errc() && res.ptr == end;
}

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
