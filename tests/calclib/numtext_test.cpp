#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <cmath>
#include <functional>
#include <limits>
#include <locale>
#include <string>
#include <vector>

#include "calclib/core/numtext.h"

using namespace vestra;

namespace {

// Runs a cell writer on a buffer pre-filled with 'x'. A byte the writer leaves unset then shows up
// in the returned text instead of a zero byte that would happen to end it.
std::string Cell(void (*fn)(double, char*), double x) {
  char out[kNumberCellSize];
  std::memset(out, 'x', sizeof out);
  fn(x, out);
  return out;
}

// One worked value of the number helpers: a text (or an integer written as
// text) compared exactly, or a double compared within a few units in the
// last place.
struct Example {
  // Label printed with any failure. Exactly one of text and number is set per example, and
  // RunExamples takes the text branch whenever text is non-empty.
  std::string call;
  std::function<std::string()> text;
  std::string expectedText;
  std::function<double()> number;
  double expectedNumber = 0;
};

// Text example: the number closure stays null so the exact string comparison is used.
Example T(std::string call, std::function<std::string()> fn, std::string expected) {
  return {std::move(call), std::move(fn), std::move(expected), nullptr, 0};
}
// Integer example: both the result and the expectation become decimal strings, so they pass
// through the exact text comparison. For example, thresholds(0.05) compares "1" with "1".
Example I(std::string call, std::function<int()> fn, int expected) {
  return {std::move(call), [fn] { return std::to_string(fn()); }, std::to_string(expected), nullptr, 0};
}
// Number example: text is null, so RunExamples takes the EXPECT_DOUBLE_EQ branch, which allows a
// few units in the last place. For example, ScaleByLastDigit(0.3) may differ slightly from 0.21.
Example N(std::string call, std::function<double()> fn, double expected) {
  return {std::move(call), nullptr, "", std::move(fn), expected};
}

// Rebuilt on each call, so every locale pass gets fresh closures. No helper runs until RunExamples
// invokes it after the locale has been switched.
std::vector<Example> Examples() {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Each factory captures its arguments by value and returns a closure. The helper itself is only
  // called when the example is evaluated.
  auto fnt = [](int digits, double x) { return [=] { return NumberText(digits, x); }; };
  auto fixed = [](double x, int d) { return [=] { return FixedNumberText(x, d); }; };
  auto general = [](double x) { return [=] { return GeneralNumberText(x); }; };
  auto dev = [](double x) { return [=] { return Cell(FormatDeviationText, x); }; };
  auto plain = [](double x) { return [=] { return Cell(FormatDeviationTextPlain, x); }; };
  auto ud = [](double u) { return [=] { return UncertaintyDecimals(u); }; };
  auto uds = [](double u) { return [=] { return UncertaintyDecimalsSimple(u); }; };
  auto rtb = [](double x, uint8_t up) { return [=] { return RangeToleranceBound(x, up); }; };
  auto sld = [](double x) { return [=] { return ScaleByLastDigit(x); }; };
  auto thr = [](double x) { return [=] { return MagnitudeThresholdsBelow(x); }; };
  // Rounding rows expect ties to go away from zero on the written decimal value: 2.675 gives
  // "2,68" and 1.005 gives "1,01", though both doubles lie just below the tie. RangeToleranceBound
  // is expected to return its input unchanged at 0.0005 and 50, and UncertaintyDecimals and its
  // simple rule differ only at 0.28, 0.25 and 0.0251.
  return {
      // Fixed and general texts.
      T("fixed(3.14159265, 8)", fixed(3.14159265, 8), "3,14159265"),
      T("fixed(0.123456789012, 14)", fixed(0.123456789012, 14), "0,12345678900000"),
      T("fixed(0.125, 2) binary tie", fixed(0.125, 2), "0,13"),
      T("fixed(-0.125, 2) away from zero", fixed(-0.125, 2), "-0,13"),
      T("fixed(2.675, 2) decimal value", fixed(2.675, 2), "2,68"),
      T("fixed(1.005, 2) decimal value", fixed(1.005, 2), "1,01"),
      T("fixed(150, 0)", fixed(150, 0), "150"),
      T("fixed(0.4, 0)", fixed(0.4, 0), "0"),
      T("fixed(-0.004, 2) rounds to zero", fixed(-0.004, 2), "0,00"),
      T("fixed(9.995, 2) carry", fixed(9.995, 2), "10,00"),
      T("fixed(12345678901, 2) exponent", fixed(12345678901.0, 2), "1,23456789E10"),
      T("general(10)", general(10), "10"),
      T("general(0.5)", general(0.5), "0,5"),
      T("general(1.2)", general(1.2), "1,2"),
      T("general(0.0000012)", general(0.0000012), "1,2E-6"),
      T("general(0.00001)", general(0.00001), "0,00001"),
      T("general(0.1+0.2) 15 digits", general(0.1 + 0.2), "0,3"),
      T("general(1e16)", general(1e16), "1E16"),
      T("general(-2.5)", general(-2.5), "-2,5"),
      I("thresholds(0.1)", thr(0.1), 0),
      I("thresholds(0.05)", thr(0.05), 1),
      I("thresholds(0.0099999)", thr(0.0099999), 2),
      I("thresholds(-1)", thr(-1), 10),
      // FormatNumberText.
      T("FormatNumberText(4, 0)", fnt(4, 0), "0,0"),
      T("FormatNumberText(4, 12.5)", fnt(4, 12.5), "12,5"),
      T("FormatNumberText(4, 150)", fnt(4, 150), "150,0"),
      T("FormatNumberText(2, 150)", fnt(2, 150), "150"),
      T("FormatNumberText(4, 0.05)", fnt(4, 0.05), "0,05"),
      T("FormatNumberText(4, 0.123456)", fnt(4, 0.123456), "0,1235"),
      T("FormatNumberText(4, 1234.56789)", fnt(4, 1234.56789), "1234,6"),
      T("FormatNumberText(4, 99.99999)", fnt(4, 99.99999), "100,0"),
      T("FormatNumberText(4, 0.0099999)", fnt(4, 0.0099999), "0,01"),
      T("FormatNumberText(4, -0.5)", fnt(4, -0.5), "-0,5"),
      T("FormatNumberText(4, -1.23456789)", fnt(4, -1.23456789), "-1,23456789"),
      T("FormatNumberText(3, 0.125)", fnt(3, 0.125), "0,125"),
      T("FormatNumberText(2, 0.125) tie", fnt(2, 0.125), "0,13"),
      T("FormatNumberText(4, inf)", fnt(4, inf), " -"),
      T("FormatNumberText(4, nan)", fnt(4, nan), " -"),
      // UncertaintyDecimals and the simple rule.
      I("UncertaintyDecimals(12)", ud(12), 0),
      I("UncertaintyDecimals(9.97)", ud(9.97), 1),
      I("UncertaintyDecimals(2.96)", ud(2.96), 0),
      I("UncertaintyDecimals(2.5)", ud(2.5), 1),
      I("UncertaintyDecimals(1.0)", ud(1.0), 1),
      I("UncertaintyDecimals(0)", ud(0), 1),
      I("UncertaintyDecimals(0.96)", ud(0.96), 1),
      I("UncertaintyDecimals(0.3)", ud(0.3), 1),
      I("UncertaintyDecimals(0.28)", ud(0.28), 2),
      I("UncertaintyDecimals(0.25)", ud(0.25), 2),
      I("UncertaintyDecimals(0.095)", ud(0.095), 2),
      I("UncertaintyDecimals(0.0296)", ud(0.0296), 2),
      I("UncertaintyDecimals(0.0251)", ud(0.0251), 3),
      I("UncertaintyDecimals(0.0149)", ud(0.0149), 3),
      I("UncertaintyDecimals(0.0034)", ud(0.0034), 3),
      I("UncertaintyDecimalsSimple(12)", uds(12), 0),
      I("UncertaintyDecimalsSimple(9.97)", uds(9.97), 1),
      I("UncertaintyDecimalsSimple(2.96)", uds(2.96), 0),
      I("UncertaintyDecimalsSimple(2.5)", uds(2.5), 1),
      I("UncertaintyDecimalsSimple(1.0)", uds(1.0), 1),
      I("UncertaintyDecimalsSimple(0)", uds(0), 1),
      I("UncertaintyDecimalsSimple(0.96)", uds(0.96), 1),
      I("UncertaintyDecimalsSimple(0.3)", uds(0.3), 1),
      I("UncertaintyDecimalsSimple(0.28)", uds(0.28), 1),
      I("UncertaintyDecimalsSimple(0.25)", uds(0.25), 1),
      I("UncertaintyDecimalsSimple(0.095)", uds(0.095), 2),
      I("UncertaintyDecimalsSimple(0.0296)", uds(0.0296), 2),
      I("UncertaintyDecimalsSimple(0.0251)", uds(0.0251), 2),
      I("UncertaintyDecimalsSimple(0.0149)", uds(0.0149), 3),
      I("UncertaintyDecimalsSimple(0.0034)", uds(0.0034), 3),
      // Deviation texts.
      T("FormatDeviationText(0)", dev(0), "0,0"),
      T("FormatDeviationText(0.5)", dev(0.5), "0,5"),
      T("FormatDeviationText(0.123)", dev(0.123), "0,12"),
      T("FormatDeviationText(0.0456)", dev(0.0456), "0,046"),
      T("FormatDeviationText(1)", dev(1), "1,0"),
      T("FormatDeviationText(5)", dev(5), "5,0"),
      T("FormatDeviationText(5.25)", dev(5.25), "5,3"),
      T("FormatDeviationText(9.99)", dev(9.99), "10"),
      T("FormatDeviationText(12.7)", dev(12.7), "13"),
      T("FormatDeviationText(-1)", dev(-1), "-1"),
      T("FormatDeviationText(-0.5)", dev(-0.5), "-0,5"),
      T("FormatDeviationText(nan)", dev(nan), " -"),
      T("FormatDeviationTextPlain(5.25)", plain(5.25), "5,25"),
      T("FormatDeviationTextPlain(9.99)", plain(9.99), "9,99"),
      T("FormatDeviationTextPlain(12.7)", plain(12.7), "12,7"),
      T("FormatDeviationTextPlain(5)", plain(5), "5,0"),
      T("FormatDeviationTextPlain(12)", plain(12), "12"),
      T("FormatDeviationTextPlain(0)", plain(0), "0,0"),
      // RangeToleranceBound: lower (0) and upper (1) bounds.
      N("RangeToleranceBound(0.001, 0)", rtb(0.001, 0), 0.0005),
      N("RangeToleranceBound(0.001, 1)", rtb(0.001, 1), 0.002),
      N("RangeToleranceBound(0.01, 0)", rtb(0.01, 0), 0.005),
      N("RangeToleranceBound(0.01, 1)", rtb(0.01, 1), 0.02),
      N("RangeToleranceBound(0.05, 0)", rtb(0.05, 0), 0.025),
      N("RangeToleranceBound(0.05, 1)", rtb(0.05, 1), 0.075),
      N("RangeToleranceBound(1, 0)", rtb(1, 0), 0.8),
      N("RangeToleranceBound(1, 1)", rtb(1, 1), 1.2),
      N("RangeToleranceBound(10, 0)", rtb(10, 0), 9.5),
      N("RangeToleranceBound(10, 1)", rtb(10, 1), 10.5),
      N("RangeToleranceBound(40, 0)", rtb(40, 0), 38.8),
      N("RangeToleranceBound(40, 1)", rtb(40, 1), 41.2),
      N("RangeToleranceBound(0.0005, 0)", rtb(0.0005, 0), 0.0005),
      N("RangeToleranceBound(0.0005, 1)", rtb(0.0005, 1), 0.0005),
      N("RangeToleranceBound(50, 0)", rtb(50, 0), 50),
      N("RangeToleranceBound(50, 1)", rtb(50, 1), 50),
      // ScaleByLastDigit.
      N("ScaleByLastDigit(0.5)", sld(0.5), 0.35),
      N("ScaleByLastDigit(0.3)", sld(0.3), 0.21),
      N("ScaleByLastDigit(0.02)", sld(0.02), 0.019),
      N("ScaleByLastDigit(0.15)", sld(0.15), 0.135),
      N("ScaleByLastDigit(0.25)", sld(0.25), 0.2375),
      N("ScaleByLastDigit(1.2)", sld(1.2), 1.14),
      N("ScaleByLastDigit(1.5)", sld(1.5), 1.05),
      N("ScaleByLastDigit(2)", sld(2), 1.9),
      N("ScaleByLastDigit(10)", sld(10), 9),
  };
}

// Appends the call label and the locale name to each failure, so a failing row can be told apart
// between the two passes.
void RunExamples(const char* localeName) {
  for (const Example& e : Examples()) {
    if (e.text) {
      EXPECT_EQ(e.text(), e.expectedText) << e.call << " under " << localeName;
    } else {
      EXPECT_DOUBLE_EQ(e.number(), e.expectedNumber) << e.call << " under " << localeName;
    }
  }
}

}  // namespace

TEST(NumberTexts, WorkedExamplesUnderCAndRussianLocale) {
  // Sets both the C locale and the C++ global locale, covering printf-style and stream formatting.
  // The ASSERT ends the test rather than running the Russian pass under the C locale when that
  // locale is not installed.
  for (const char* name : {"C", "ru_RU.UTF-8"}) {
    ASSERT_NE(std::setlocale(LC_ALL, name), nullptr)
        << "locale " << name << " is missing (scripts/setup.sh installs it)";
    std::locale::global(std::locale(name));
    RunExamples(name);
  }
  // Restores the classic locale so later tests in the same binary do not run under ru_RU.UTF-8.
  std::setlocale(LC_ALL, "C");
  std::locale::global(std::locale::classic());
}

// Inputs span both ends of the double range, the smallest denormal, a sum with a binary residue
// and a value just below 1e10. Each is written with several digit counts.
TEST(NumberTexts, CellsNeverExceedFourteenCharacters) {
  const double values[] = {-1e300, -123456789.123456, -1e-300, 1e-300, 5e-324,
                           1e300,  98765432109.87,    0.1 + 0.2, 1e10 - 0.5};
  // One extra byte past the cell holds a '#' sentinel, which must still be there after every
  // FormatNumberText call.
  char cell[kNumberCellSize + 1];
  for (double v : values) {
    for (int digits : {0, 1, 4, 10}) {
      cell[kNumberCellSize] = '#';
      FormatNumberText(digits, v, cell);
      EXPECT_LE(std::strlen(cell), 14u) << v;
      EXPECT_EQ(cell[kNumberCellSize], '#') << v;
      // The text must contain none of 'e', 'i', 'n' or '.'. That excludes a lowercase exponent,
      // "inf"/"nan" spellings and a point as decimal separator.
      EXPECT_EQ(std::string(cell).find_first_of("ein."), std::string::npos) << cell;
    }
    // The deviation writers are only checked for length here; their exact texts are covered by the
    // examples.
    FormatDeviationText(v, cell);
    EXPECT_LE(std::strlen(cell), 14u) << v;
    FormatDeviationTextPlain(v, cell);
    EXPECT_LE(std::strlen(cell), 14u) << v;
  }
}

TEST(NumberTexts, RulesByMethod) {
  // Expected rule set per method: uncertainty-decimals rule, deviation style, and whether range
  // tolerance and last-digit scaling apply.
  struct Case { TMethodType method; UncertaintyRule rule; DeviationStyle style; bool tolerance; bool scale; };
  const Case cases[] = {
      {TMethodType::mt_30, UncertaintyRule::Simple, DeviationStyle::Reduced, false, false},
      {TMethodType::mt_59, UncertaintyRule::Simple, DeviationStyle::Reduced, false, false},
      {TMethodType::mt_76, UncertaintyRule::Simple, DeviationStyle::Reduced, false, false},
      {TMethodType::mt_268_13, UncertaintyRule::LastDigit3, DeviationStyle::Reduced, true, true},
      {TMethodType::mt_269_13, UncertaintyRule::LastDigit3, DeviationStyle::Reduced, true, true},
      {TMethodType::mt_15152, UncertaintyRule::None, DeviationStyle::Plain, false, false},
  };
  for (const Case& c : cases) {
    NumberTextRules r = LibraryNumberTextRules(c.method);
    int m = static_cast<int>(c.method);
    EXPECT_EQ(r.uncertainty, c.rule) << m;
    EXPECT_EQ(r.deviation, c.style) << m;
    EXPECT_EQ(r.rangeTolerance, c.tolerance) << m;
    EXPECT_EQ(r.scaleByLastDigit, c.scale) << m;
  }
  // The same uncertainty 0.28 gives 2 decimals under LastDigit3 and 1 under Simple, matching the
  // UncertaintyDecimals and UncertaintyDecimalsSimple rows of the example table.
  EXPECT_EQ(UncertaintyDecimalsBy(UncertaintyRule::LastDigit3, 0.28), 2);
  EXPECT_EQ(UncertaintyDecimalsBy(UncertaintyRule::Simple, 0.28), 1);
  char cell[kNumberCellSize];
  // Plain style keeps 5.25 as "5,25" while Reduced rounds it to "5,3", as FormatDeviationTextPlain
  // and FormatDeviationText do in the examples.
  FormatDeviationTextBy(DeviationStyle::Plain, 5.25, cell);
  EXPECT_STREQ(cell, "5,25");
  FormatDeviationTextBy(DeviationStyle::Reduced, 5.25, cell);
  EXPECT_STREQ(cell, "5,3");
  // The certified error is scaled by its last digit only where the rules say so.
  EXPECT_DOUBLE_EQ(CertifiedErrorBy(LibraryNumberTextRules(TMethodType::mt_268_13), 0.3), 0.3 * 0.7);
  // Under mt_268_13 rules 0.3 becomes 0.3 × 0.7 = 0.21, the same as ScaleByLastDigit(0.3). Under
  // mt_30 rules scaling is off and 0.3 comes back unchanged.
  EXPECT_DOUBLE_EQ(CertifiedErrorBy(LibraryNumberTextRules(TMethodType::mt_30), 0.3), 0.3);
}
