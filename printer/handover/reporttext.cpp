/*
 * Builds the texts that the report fills share: quoted literals, numbers with a comma separator,
 * and method titles. Numbers pass through a small decimal type. ToDecimal takes the shortest
 * round-trip digits, RoundDigits cuts them half away from zero, and FixedText or ExponentText lays
 * them out, so rounding acts on the printed decimal. The overloads without arguments read the
 * global PrintRequest.
 */
#include "printer/handover/reporttext.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "common/version.h"
#include "printer/handover/receivebuffers.h"

#ifndef VESTRA_VERSION_TEXT
// Fallback version text, used when the build does not define VESTRA_VERSION_TEXT.
#define VESTRA_VERSION_TEXT "1.2.10.0"
#endif

namespace vestra {
namespace {

struct MethodText {
  const char* title;
  const char* shortName;
};
// Indexed by the method number 0 to 9; the getters return empty text for any other number.
const MethodText kMethodTexts[10] = {
    {"попутного нефтяного газа по МИ 01.11.30", "МИ 01.11.30"},
    {"попутного нефтяного газа по МИ 01.11.36", "МИ 01.11.36"},
    {"попутного нефтяного газа по Р Газпром 5.9-2010", "Р Газпром 5.9-2010"},
    {"природного газа по М-МВИ-268-13", "М-МВИ-268-13"},
    {"природного газа по М-МВИ-269-13", "МИ 01.00257-2008"},
    {"природного газа по МИ 268-16", "МИ 268-16"},
    {"попутного нефтяного газа по МИ 01.11.63", "МИ 01.11.63"},
    {"газов стабилизации и выветривания по МИ ФР.1.31.2013.14306", "МИ ФР.1.31.2013.14306"},
    {"попутного нефтяного газа по МИ 01.11.76", "МИ 01.11.76"},
    {"рудничного газа по МИ ФР.1.31.2013.15152", "МИ ФР.1.31.2013.15152"},
};

// Tabs always become blanks and line breaks only when asked; each apostrophe is written twice, so
// it's gives it''s.
std::string DoubleApostrophes(std::string_view text, bool lineBreaksToBlanks) {
  std::string out;
  out.reserve(text.size() + 2);
  for (char ch : text) {
    if (ch == '\t' || (lineBreaksToBlanks && (ch == '\n' || ch == '\r'))) {
      out += ' ';
    } else {
      out += ch;
      if (ch == '\'') out += '\'';
    }
  }
  return out;
}

// Characters of a UTF-8 text after trimming blanks and control characters
// at both ends.
std::size_t TrimmedLength(std::string_view text) {
  // Every byte up to the blank counts as blank, so control characters are trimmed too.
  std::size_t b = 0, e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ') --e;
  std::size_t n = 0;
  for (std::size_t i = b; i < e; ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++n;
  return n;
}

// A decimal value: 0.d1d2d3... x 10^exp, digits without leading zeros
// (empty for zero).
struct Decimal {
  bool negative = false;
  std::string digits;
  int exp = 0;
};

// The shortest round-trip digits of a finite value.
Decimal ToDecimal(double v) {
  Decimal d;
  d.negative = std::signbit(v);
  if (v == 0) return d;
  char buf[64];
  // Scientific to_chars without a precision gives the shortest digits that read back as the same
  // double: 2.345 gives 2.345e+00.
  auto [p, ec] = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific);
  std::string_view s(buf, static_cast<std::size_t>(p - buf));
  const auto e = s.find('e');
  int exp10 = 0;
  std::from_chars(s.data() + e + 1 + (s[e + 1] == '+' ? 1 : 0), s.data() + s.size(), exp10);
  for (char ch : s.substr(0, e))
    if (ch != '.') d.digits += ch;
  // d.ddd x 10^e equals 0.dddd x 10^(e+1), so 2.345 becomes digits 2345 with exp 1.
  d.exp = exp10 + 1;
  while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
  return d;
}

// Keeps `keep` leading digits, rounding half away from zero.
void RoundDigits(Decimal& d, int keep) {
  if (keep >= static_cast<int>(d.digits.size())) return;
  if (keep < 0) {
    d.digits.clear();
    return;
  }
  // Rounding looks only at the first dropped digit of the magnitude: keeping 3 of 2345 sees 5 and
  // gives 235. A carry through nines, as 9996 to 3 digits, gives 1 with exp raised by one.
  const bool up = d.digits[static_cast<std::size_t>(keep)] >= '5';
  d.digits.resize(static_cast<std::size_t>(keep));
  if (up) {
    int i = keep - 1;
    while (i >= 0 && d.digits[static_cast<std::size_t>(i)] == '9') d.digits[static_cast<std::size_t>(i--)] = '0';
    if (i < 0) {
      d.digits.insert(d.digits.begin(), '1');
      ++d.exp;
    } else {
      ++d.digits[static_cast<std::size_t>(i)];
    }
  }
  while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
}

char DigitAt(const Decimal& d, int i) {
  return i >= 0 && i < static_cast<int>(d.digits.size()) ? d.digits[static_cast<std::size_t>(i)] : '0';
}

// Integer part and `decimals` decimals of a rounded value (decimals -1: as
// many as the digits need).
std::string FixedText(const Decimal& d, int decimals) {
  std::string out;
  // A value that rounded to zero gets no sign, so -0.004 with two decimals prints 0,00.
  if (d.negative && !d.digits.empty()) out += '-';
  if (d.exp <= 0) {
    out += '0';
  } else {
    for (int i = 0; i < d.exp; ++i) out += DigitAt(d, i);
  }
  // With -1, the decimals are the digits past the point, so 2345 with exp 1 gives three.
  if (decimals < 0) decimals = std::max(0, static_cast<int>(d.digits.size()) - d.exp);
  if (decimals > 0) {
    out += ',';
    for (int i = 0; i < decimals; ++i) out += DigitAt(d, d.exp + i);
  }
  return out;
}

std::string ExponentText(const Decimal& d, int mantissaDigits, int expDigits, bool plusSign) {
  std::string out;
  if (d.negative && !d.digits.empty()) out += '-';
  out += DigitAt(d, 0);
  if (mantissaDigits > 1) {
    out += ',';
    for (int i = 1; i < mantissaDigits; ++i) out += DigitAt(d, i);
  }
  // The printed exponent is exp minus one because the mantissa has one digit before the comma: 235
  // with exp 1, three mantissa digits, two exponent digits and a plus sign gives 2,35E+00.
  const int e = d.digits.empty() ? 0 : d.exp - 1;
  out += 'E';
  if (e < 0) out += '-';
  else if (plusSign) out += '+';
  std::string num = std::to_string(std::abs(e));
  if (static_cast<int>(num.size()) < expDigits) num.insert(0, static_cast<std::size_t>(expDigits) - num.size(), '0');
  return out + num;
}

std::string GeneralText(double v, int precision, int digits) {
  Decimal d = ToDecimal(v);
  RoundDigits(d, precision);
  if (d.digits.empty()) return "0";
  // Fixed form when the integer part fits the precision and the value is at least 1e-5; otherwise
  // exponent form with all kept digits. 123456 at precision 4 with digits 0 gives 1,235E5.
  if (d.exp <= precision && std::fabs(v) >= 0.00001) return FixedText(d, -1);
  const int mantissa = std::max(1, static_cast<int>(d.digits.size()));
  return ExponentText(d, mantissa, std::clamp(digits, 0, 4), false);
}

}  // namespace

std::string QuoteReportText(std::string_view text) { return "'" + DoubleApostrophes(text, true) + "'"; }

std::string QuotePasportText(std::string_view text, uint8_t reportKind, uint8_t pasportType) {
  if (reportKind == static_cast<uint8_t>(TReportKind::rk_CALC_PASPORT) && pasportType >= 3 && pasportType <= 10 &&
      TrimmedLength(text) <= 1)
    return QuoteReportText("");
  return QuoteReportText(text);
}

std::string QuotePasportText(std::string_view text) {
  return QuotePasportText(text, PrintRequest.bReportKind, PrintRequest.bTypePasport);
}

std::string QuoteMultiLineText(std::string_view text) {
  const bool multiLine = text.find_first_of("\r\n") != std::string_view::npos;
  return multiLine ? DoubleApostrophes(text, false) : QuoteReportText(text);
}

std::string FloatToStrRound(FloatFormat format, int precision, int digits, double value) {
  if (!std::isfinite(value)) return "0";
  precision = std::clamp(precision, 1, 15);
  switch (format) {
    case FloatFormat::General: return GeneralText(value, precision, digits);
    case FloatFormat::Exponent: {
      Decimal d = ToDecimal(value);
      RoundDigits(d, precision);
      return ExponentText(d, precision, std::clamp(digits, 0, 4), true);
    }
    case FloatFormat::Fixed: {
      digits = std::clamp(digits, 0, 18);
      Decimal d = ToDecimal(value);
      // An integer part longer than the precision cannot be shown in fixed form, so it falls back
      // to exponent form.
      if (d.exp > precision) {
        RoundDigits(d, precision);
        return ExponentText(d, precision, 0, true);
      }
      // Rounds at min(precision, integer digits + decimals) significant digits: 2.345 with two
      // decimals keeps 3 digits, 235, and prints 2,35.
      RoundDigits(d, std::min(precision, d.exp + digits));
      return FixedText(d, digits);
    }
  }
  return "0";
}

std::string FormatReportNumber(int precision, int digits, bool dash, double value) {
  // Negative zero compares equal to 0, so it gets the dash too.
  if (dash && value == 0) return QuoteReportText("-");
  return QuoteReportText(FloatToStrRound(FloatFormat::General, precision, digits, value));
}

std::string GetMethodTitle(uint8_t method) { return method < 10 ? kMethodTexts[method].title : ""; }
std::string GetMethodShortName(uint8_t method) { return method < 10 ? kMethodTexts[method].shortName : ""; }
// These read the global PrintRequest, so they follow whichever request was last read into it.
std::string GetMethodTitle() { return GetMethodTitle(PrintRequest.bMethod); }
std::string GetMethodShortName() { return GetMethodShortName(PrintRequest.bMethod); }

std::string GetVersionText() { return VESTRA_VERSION_TEXT; }

}  // namespace vestra
