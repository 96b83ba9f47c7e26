#include "common/numbertext.h"

#include <charconv>
#include <cmath>
#include <string_view>

#include "common/resultcells.h"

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

}  // namespace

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

std::string GeneralNumberText(double x, int significant) {
  if (!std::isfinite(x)) return kNoValueText;
  Decimal dec = ToDecimal(x);
  RoundDigits(dec, significant);
  if (dec.digits.empty()) return "0";
  bool negative = x < 0;
  if (dec.point < -4 || dec.point > significant) return ExponentText(negative, dec);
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

}  // namespace vestra
