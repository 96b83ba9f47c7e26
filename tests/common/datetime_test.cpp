#include <gtest/gtest.h>

#include "common/datetime.h"

using namespace vestra;

TEST(DateTime, KnownDayCounts) {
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
  double b = a + 120.0 / 1440.0;  // 2 hours later, computed in doubles
  EXPECT_EQ(WholeMinutesBetween(a, b), 120);
  EXPECT_EQ(WholeDaysBetween(a, a + 3.0), 3);
  EXPECT_EQ(WholeDaysBetween(a, a + 2.9999), 2);
}

TEST(DateTime, ClockCanBeSet) {
  double fixed = EncodeDateTimeOrZero({2024, 1, 5, 10, 30});
  SetClockForTests([fixed] { return fixed; });
  EXPECT_EQ(Now(), fixed);
  SetClockForTests(nullptr);
  EXPECT_GT(Now(), fixed);
}
