// The texts every report fill uses: literals, number texts, method titles,
// and the printer set-up that the printer record asks for.
#include <clocale>
#include <cmath>

#include "handoverfixture.h"
#include "printer/handover/printersetup.h"
#include "printer/handover/receivebuffers.h"
#include "printer/handover/reporttext.h"

using namespace vestra;

// Each input is turned into both literals. The single-line one always gets outer quotes, and each
// CR, LF or tab becomes a space, so "\r\n" yields two spaces. The multi-line one keeps line breaks
// and, in these cases, has no outer quotes once the text holds one. Both double every embedded
// quote.
TEST(ReportText, Literals) {
  struct Case { const char* in; const char* quoted; const char* multi; } cases[] = {
      {"abc", "'abc'", "'abc'"},
      {"It's", "'It''s'", "'It''s'"},
      {"", "''", "''"},
      {"a\tb", "'a b'", "'a b'"},
      {"line 1\r\nline 'two'", "'line 1  line ''two'''", "line 1\r\nline ''two''"},
      {"Метан\tC1\n", "'Метан C1 '", "Метан C1\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(QuoteReportText(c.in), c.quoted) << c.in;
    EXPECT_EQ(QuoteMultiLineText(c.in), c.multi) << c.in;
  }
}

// With kind 5 and a type from 3 to 10, the texts listed here come out as an empty literal, while
// others such as "ab" or "Ё'" are quoted as usual. Type 2, type 11 and kind 0 leave every text
// quoted.
TEST(ReportText, PassportLiteralsOfVariantsThreeToTen) {
  struct Case { uint8_t kind, type; const char* in; const char* out; } cases[] = {
      {5, 3, "  x ", "''"},      {5, 10, "ё", "''"},     {5, 10, " ", "''"},
      {5, 3, "ab", "'ab'"},      {5, 2, "x", "'x'"},     {5, 11, "x", "'x'"},
      {0, 5, "x", "'x'"},        {5, 4, "Ё'", "'Ё'''"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(QuotePasportText(c.in, c.kind, c.type), c.out) << int(c.kind) << "/" << int(c.type) << " " << c.in;
  }
  // The one-argument form reads kind and type from the global PrintRequest, which is zeroed
  // afterwards so no later test inherits them.
  PrintRequest.bReportKind = 5;
  PrintRequest.bTypePasport = 6;
  EXPECT_EQ(QuotePasportText("-"), "''");
  PrintRequest = {};
}

// Rounding works on the value's decimal text, not on the nearest binary double: 2.345 is stored
// slightly below 2.345 yet gives 2,35, and 99.995 carries into 100,00. A result that rounds to
// zero drops its sign (-0.001 gives 0,00), the separator is always a comma, and NaN or infinity
// gives "0".
TEST(ReportText, FloatToStrRoundHalfAwayFromZeroOnTheDecimalValue) {
  // Fixed falls back to an exponent when the integer part needs more digits than the precision:
  // 123456 at precision 4 gives 1,235E+5. General with digits 2 pads the exponent to two digits
  // (1,23E-06), and Exponent keeps precision significant digits with a signed two-digit exponent.
  struct Case { FloatFormat f; int precision, digits; double v; const char* text; } cases[] = {
      {FloatFormat::Fixed, 10, 2, 2.345, "2,35"},
      {FloatFormat::Fixed, 10, 2, 2.3442, "2,34"},
      {FloatFormat::Fixed, 10, 2, -2.345, "-2,35"},
      {FloatFormat::Fixed, 10, 2, 0.125, "0,13"},
      {FloatFormat::Fixed, 10, 2, 99.995, "100,00"},
      {FloatFormat::Fixed, 10, 0, 2.5, "3"},
      {FloatFormat::Fixed, 10, 0, 2.4999, "2"},
      {FloatFormat::Fixed, 10, 3, 0.0004, "0,000"},
      {FloatFormat::Fixed, 10, 2, -0.001, "0,00"},
      {FloatFormat::Fixed, 10, 2, 0.006, "0,01"},
      {FloatFormat::Fixed, 10, 4, 12, "12,0000"},
      {FloatFormat::Fixed, 4, 2, 123456.0, "1,235E+5"},
      {FloatFormat::General, 15, 0, 0.1, "0,1"},
      {FloatFormat::General, 15, 0, 891.09, "891,09"},
      {FloatFormat::General, 15, 0, 100, "100"},
      {FloatFormat::General, 15, 0, 1e20, "1E20"},
      {FloatFormat::General, 15, 0, 1.5e-7, "1,5E-7"},
      {FloatFormat::General, 3, 0, 1234.5, "1,23E3"},
      {FloatFormat::General, 3, 2, 0.0000123, "0,0000123"},
      {FloatFormat::General, 3, 2, 0.00000123, "1,23E-06"},
      {FloatFormat::General, 15, 0, 0, "0"},
      {FloatFormat::General, 2, 0, 0.995, "1"},
      {FloatFormat::Exponent, 5, 2, 12345.678, "1,2346E+04"},
      {FloatFormat::Fixed, 10, 2, std::nan(""), "0"},
      {FloatFormat::General, 15, 0, INFINITY, "0"},
  };
  // Both locales must give the same text, so the comma cannot come from the C library's locale;
  // the last line restores "C" for the tests that follow.
  for (const char* locale : {"C", "ru_RU.UTF-8"}) {
    std::setlocale(LC_ALL, locale);
    for (const auto& c : cases)
      EXPECT_EQ(FloatToStrRound(c.f, c.precision, c.digits, c.v), c.text) << c.v << " " << locale;
  }
  std::setlocale(LC_ALL, "C");
}

// A true third argument turns a zero into the dash literal. Otherwise the number is rounded and
// quoted, so -16.0425 with 4 as first argument keeps four significant digits.
TEST(ReportText, ReportNumbers) {
  EXPECT_EQ(FormatReportNumber(15, 0, true, 0), "'-'");
  EXPECT_EQ(FormatReportNumber(15, 0, false, 0), "'0'");
  EXPECT_EQ(FormatReportNumber(15, 0, true, 890.63), "'890,63'");
  EXPECT_EQ(FormatReportNumber(4, 0, true, -16.0425), "'-16,04'");
}

// Titles and short names are chosen by PrintRequest.bMethod; any method past 9, such as 10 or 255,
// gives empty texts for both. Method 4's short name is expected to differ from the code in its
// title.
TEST(ReportText, MethodTitles) {
  struct Case { uint8_t m; const char* title; const char* shortName; } cases[] = {
      {0, "попутного нефтяного газа по МИ 01.11.30", "МИ 01.11.30"},
      {1, "попутного нефтяного газа по МИ 01.11.36", "МИ 01.11.36"},
      {2, "попутного нефтяного газа по Р Газпром 5.9-2010", "Р Газпром 5.9-2010"},
      {3, "природного газа по М-МВИ-268-13", "М-МВИ-268-13"},
      {4, "природного газа по М-МВИ-269-13", "МИ 01.00257-2008"},
      {5, "природного газа по МИ 268-16", "МИ 268-16"},
      {6, "попутного нефтяного газа по МИ 01.11.63", "МИ 01.11.63"},
      {7, "газов стабилизации и выветривания по МИ ФР.1.31.2013.14306", "МИ ФР.1.31.2013.14306"},
      {8, "попутного нефтяного газа по МИ 01.11.76", "МИ 01.11.76"},
      {9, "рудничного газа по МИ ФР.1.31.2013.15152", "МИ ФР.1.31.2013.15152"},
      {10, "", ""},
      {255, "", ""},
  };
  for (const auto& c : cases) {
    PrintRequest.bMethod = c.m;
    EXPECT_EQ(GetMethodTitle(), c.title) << int(c.m);
    EXPECT_EQ(GetMethodShortName(), c.shortName) << int(c.m);
  }
  PrintRequest = {};
  EXPECT_EQ(GetVersionText(), "1.2.10.0");
}

// Record indices count in the order OrderPrinters gives. Index -2 forbids printing, -1 only sets
// orientation on the default printer, an index past the list falls back to the default, and an
// empty list forbids printing. Paper code 8 maps to A3. Custom code 256 takes its size in tenths
// of a millimetre, so 1000 gives 100 mm. A code without a known size, or an unknown duplex value
// such as 9, is dropped to zero.
TEST(PrinterSetupOfTheRecord, IndexOrientationPaperCopiesDuplex) {
  std::vector<SystemPrinter> printers = TwoPrinters();
  OrderPrinters(printers);  // Lab, Office
  auto record = [](int32_t index, int16_t paper, int16_t w, int16_t l, int16_t copies, int16_t duplex) {
    INFORM_PRINTER_DATA r{};
    r.iPrinterIndex = index;
    r.bLandscape = 1;
    r.bSimplePrint = 1;
    r.dmPaperSize = paper;
    r.dmPaperWidth = w;
    r.dmPaperLength = l;
    r.dmCopies = copies;
    r.dmDuplex = duplex;
    return r;
  };
  PrinterSetup s = MakePrinterSetup(record(-2, 9, 0, 0, 1, 1), printers);
  EXPECT_FALSE(s.printAllowed);
  EXPECT_FALSE(s.setOrientation);
  EXPECT_TRUE(s.matrixMode);

  s = MakePrinterSetup(record(0, 9, 0, 0, 1, 1), {});  // no printer at all here
  EXPECT_FALSE(s.printAllowed);

  s = MakePrinterSetup(record(-1, 8, 0, 0, 3, 2), printers);
  EXPECT_TRUE(s.printAllowed);
  EXPECT_TRUE(s.setOrientation);
  EXPECT_TRUE(s.landscape);
  EXPECT_FALSE(s.selectPrinter);
  EXPECT_EQ(s.paperCode, 0);  // only the orientation is set
  EXPECT_EQ(s.copies, 0);

  s = MakePrinterSetup(record(1, 8, 0, 0, 2, 1), printers);
  EXPECT_TRUE(s.selectPrinter);
  EXPECT_EQ(s.printerName, "Office");
  EXPECT_EQ(s.paperCode, kDmPaperA3);
  EXPECT_EQ(s.copies, 2);
  EXPECT_EQ(s.duplex, kDmDuplexSimplex);

  s = MakePrinterSetup(record(0, 256, 1000, 1500, 1, 3), printers);
  EXPECT_EQ(s.printerName, "Lab");
  EXPECT_EQ(s.paperCode, 256);
  EXPECT_DOUBLE_EQ(s.paperWidthMm, 100.0);
  EXPECT_DOUBLE_EQ(s.paperLengthMm, 150.0);
  EXPECT_EQ(s.duplex, kDmDuplexHorizontal);

  s = MakePrinterSetup(record(0, 70, 0, 0, 1, 9), printers);  // a code without a size
  EXPECT_EQ(s.paperCode, 0);
  EXPECT_EQ(s.duplex, 0);

  s = MakePrinterSetup(record(7, 9, 0, 0, 1, 1), printers);  // beyond the list: the default printer
  EXPECT_FALSE(s.selectPrinter);
  EXPECT_TRUE(s.printAllowed);
}
