// Texts that the report fills and the workbook writers of the printing
// program share: report literals, number texts and method titles. Texts are
// UTF-8 (convert a record's Windows-1251 text with Cp1251ToUtf8 first); the
// decimal separator is always ",", whatever the locale.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vestra {

// The report literal of a text: tab, line feed and carriage return become
// blanks, each apostrophe is doubled, and the result is put between
// apostrophes ("" gives "''").
std::string QuoteReportText(std::string_view text);

// As QuoteReportText; but for a passport request (rk_CALC_PASPORT) whose
// passport variant is 3 to 10, a text of at most one character once trimmed
// gives the literal of the empty text. The request is PrintRequest's.
std::string QuotePasportText(std::string_view text);
// The same rule with the request's kind and variant given.
std::string QuotePasportText(std::string_view text, uint8_t reportKind, uint8_t pasportType);

// A text of more than one line: tabs become blanks and apostrophes are
// doubled, with no enclosing apostrophes; a single line: QuoteReportText.
std::string QuoteMultiLineText(std::string_view text);

// Number formats of FloatToStrRound.
enum class FloatFormat : uint8_t {
  General,   // shortest text of at most `precision` significant digits
  Exponent,  // d,ddd...E+dd: `precision` digits, at least `digits` exponent digits
  Fixed,     // exactly `digits` decimals
};

// The value formatted with the format, precision (significant digits, 1 to
// 15) and digits, rounded half away from zero on its decimal value (2.345 to
// two decimals gives "2,35", 2.3442 gives "2,34"). "0" for a value that is
// not finite.
std::string FloatToStrRound(FloatFormat format, int precision, int digits, double value);

// The literal of "-" when `dash` is set and the value is exactly 0; else the
// literal of the value in general format with the precision and digits.
std::string FormatReportNumber(int precision, int digits, bool dash, double value);

// Method texts for PrintRequest.bMethod (or the method given); empty outside
// 0..9. Method 4's short designation is "МИ 01.00257-2008".
std::string GetMethodTitle();
std::string GetMethodShortName();
std::string GetMethodTitle(uint8_t method);
std::string GetMethodShortName(uint8_t method);

// The program's version, four numbers joined by points ("1.2.10.0").
std::string GetVersionText();

}  // namespace vestra
