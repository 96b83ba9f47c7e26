/*
 * Checks dates stored as a double: the whole part counts days from 30.12.1899 and the fraction is
 * the time of day. Also covered are encoding and decoding, fixed text formats, parsing,
 * whole-minute and whole-day differences, a replaceable clock, and stored values that are not
 * dates.
 */
#include <gtest/gtest.h>

#include "common/datetime.h"

#include <cstdlib>
#include <limits>

using namespace vestra;

TEST(DateTime, KnownDayCounts) {
  // Day 0 is 30.12.1899, so 1.1.1900 is day 2; 10:30 adds 10.5 / 24 and 18:00 adds 0.75. Each
  // value must decode back to the same parts.
  struct Case { DateTimeParts p; double expected; } cases[] = {
      {{1899, 12, 30}, 0.0},
      {{1900, 1, 1}, 2.0},
      {{1970, 1, 1}, 25569.0},
      {{2024, 1, 5, 10, 30}, 45296.0 + 10.5 / 24.0},
      {{2000, 2, 29, 18}, 36585.75},
  };
  for (const auto& c : cases) {
    double v = -1;
    ASSERT_TRUE(EncodeDateTime(c.p, v));
    EXPECT_DOUBLE_EQ(v, c.expected);
    DateTimeParts back = DecodeDateTime(v);
    EXPECT_EQ(back.year, c.p.year);
    EXPECT_EQ(back.month, c.p.month);
    EXPECT_EQ(back.day, c.p.day);
    EXPECT_EQ(back.hour, c.p.hour);
    EXPECT_EQ(back.minute, c.p.minute);
  }
}

TEST(DateTime, RejectsInvalidParts) {
  double v;
  // Encoding refuses parts that name no moment instead of carrying them into the next month, year
  // or day.
  EXPECT_FALSE(EncodeDateTime({2023, 2, 29}, v));
  EXPECT_FALSE(EncodeDateTime({2023, 13, 1}, v));
  EXPECT_FALSE(EncodeDateTime({2023, 1, 1, 24}, v));
}

TEST(DateTime, TextsAreFixedWhateverTheLocale) {
  double v = EncodeDateTimeOrZero({2024, 1, 5, 9, 3, 7});
  EXPECT_EQ(FormatShortDate(v), "05.01.2024");
  EXPECT_EQ(FormatLongTime(v), "09:03:07");
  double parsed = 0;
  ASSERT_TRUE(ParseDateTime("05.01.2024 09:03:07", parsed));
  EXPECT_EQ(FormatDateTime(parsed), "05.01.2024 09:03:07");
  ASSERT_TRUE(ParseDateTime("31.12.2023", parsed));
  EXPECT_EQ(FormatDateTime(parsed), "31.12.2023 00:00:00");
  EXPECT_FALSE(ParseDateTime("31.02.2023", parsed));
}

TEST(DateTime, WholeMinutesSurviveBinaryFractions) {
  double a = EncodeDateTimeOrZero({2024, 1, 5, 8, 30});
  // 120 / 1440 has no exact binary value, yet WholeMinutesBetween must still give 120.
  // WholeDaysBetween truncates, so 2.9999 days count as 2.
  double b = a + 120.0 / 1440.0;  // 2 hours later, computed in doubles
  EXPECT_EQ(WholeMinutesBetween(a, b), 120);
  EXPECT_EQ(WholeDaysBetween(a, a + 3.0), 3);
  EXPECT_EQ(WholeDaysBetween(a, a + 2.9999), 2);
}

TEST(DateTime, ClockCanBeSet) {
  double fixed = EncodeDateTimeOrZero({2024, 1, 5, 10, 30});
  // SetClockForTests replaces the source of Now; nullptr brings back the real clock, which reads
  // later than the fixed 2024 value.
  SetClockForTests([fixed] { return fixed; });
  EXPECT_EQ(Now(), fixed);
  SetClockForTests(nullptr);
  EXPECT_GT(Now(), fixed);
}

namespace vestra {
namespace {

// A stored value that is no date never reaches integer arithmetic: the
// differences stay within the range of dates and the texts show the epoch.
TEST(DateTime, ValuesThatAreNoDate) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Values up to 2958465 days either way are dates (2958465 is 31.12.9999). Larger magnitudes, NaN
  // and infinities are not, and the differences stay within twice the day range plus one.
  struct Case { double value; bool date; } cases[] = {
      {0, true}, {46004.5, true}, {2958465.0, true}, {-2958465.0, true},
      {2958465.5, false}, {-1e14, false}, {1e300, false}, {-1e300, false}, {nan, false}, {inf, false}, {-inf, false}};
  const long long maxMinutes = static_cast<long long>(2 * (kMaxDayCount + 1) * 1440);
  for (const Case& c : cases) {
    EXPECT_EQ(IsStoredDateTime(c.value), c.date) << c.value;
    EXPECT_LE(std::llabs(WholeMinutesBetween(c.value, 46004.5)), maxMinutes) << c.value;
    EXPECT_LE(std::llabs(WholeDaysBetween(-c.value, c.value)), static_cast<long long>(2 * (kMaxDayCount + 1)))
        << c.value;
    if (!c.date) {
      EXPECT_EQ(FormatDateTime(c.value), "30.12.1899 00:00:00") << c.value;
    }
  }
  EXPECT_EQ(FormatShortDate(2958465.0), "31.12.9999");
}

}  // namespace
}  // namespace vestra
