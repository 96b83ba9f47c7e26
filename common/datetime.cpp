/*
 * Converts between calendar dates and the stored double day count, formats and parses the system's
 * date texts, and supplies the current time. Encoding validates the parts, turns the date into
 * days relative to 1970-01-01 with DaysFromCivil and shifts them by kEpochOffset; decoding rounds
 * to the millisecond and reverses this through CivilFromDays. Now reads a replaceable clock held
 * in ClockSlot and falls back to RealNow, so tests and the running system share one entry point.
 */
#include "common/datetime.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace vestra {
namespace {

// Days from 0001-01-01 style civil computation (proleptic Gregorian),
// relative to 1970-01-01.
long long DaysFromCivil(int y, unsigned m, unsigned d) {
  // Years are counted from March so the leap day falls at the end of a year, and January and
  // February belong to the previous year; 1970-01-01 gives 0 and 1970-03-01 gives 59.
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

void CivilFromDays(long long z, int& y, int& m, int& d) {
  // Inverse of DaysFromCivil: 0 gives 1970-01-01 and 59 gives 1970-03-01.
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long yy = static_cast<long long>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yy + (m <= 2));
}

// Adding this to a count relative to 1970-01-01 gives the count from 30.12.1899 that the system
// stores.
constexpr long long kEpochOffset = 25569;  // 1970-01-01 as a day count
constexpr double kMsPerDay = 86400000.0;

int DaysInMonth(int y, int m) {
  // m must be 1..12 or the index runs outside the table.
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return m == 2 && leap ? 29 : kDays[m - 1];
}

// A function-local static, so the slot exists on first use and is the same object for Now and
// SetClockForTests.
std::function<double()>& ClockSlot() {
  static std::function<double()> clock;
  return clock;
}

double RealNow() {
  std::time_t t = std::time(nullptr);
  std::tm lt{};
  localtime_r(&t, &lt);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::system_clock::now().time_since_epoch()).count() % 1000;
  DateTimeParts p{lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday, lt.tm_hour, lt.tm_min, lt.tm_sec,
                  static_cast<int>(ms)};
  // Parts that fail EncodeDateTime's checks give 0.
  return EncodeDateTimeOrZero(p);
}

}  // namespace

bool EncodeDateTime(const DateTimeParts& p, double& out) {
  // The month is tested before the day, so the short-circuit lets DaysInMonth see only 1..12.
  if (p.year < 1 || p.year > 9999 || p.month < 1 || p.month > 12 || p.day < 1 ||
      p.day > DaysInMonth(p.year, p.month) || p.hour < 0 || p.hour > 23 || p.minute < 0 ||
      p.minute > 59 || p.second < 0 || p.second > 59 || p.millisecond < 0 || p.millisecond > 999)
    return false;
  long long days = DaysFromCivil(p.year, p.month, p.day) + kEpochOffset;
  // Example: 1970-01-01 12:00 gives 25569 + 0.5 = 25569.5.
  double frac = (((p.hour * 60.0 + p.minute) * 60.0 + p.second) * 1000.0 + p.millisecond) / kMsPerDay;
  // Before the epoch day the fraction counts away from zero, as in the
  // usual day-count form.
  out = days >= 0 ? static_cast<double>(days) + frac : static_cast<double>(days) - frac;
  return true;
}

double EncodeDateTimeOrZero(const DateTimeParts& p) {
  double v = 0;
  return EncodeDateTime(p, v) ? v : 0.0;
}

bool IsStoredDateTime(double dt) { return std::isfinite(dt) && std::fabs(dt) <= kMaxDayCount; }

DateTimeParts DecodeDateTime(double dt) {
  // A count that is no stored date-time decodes as 30.12.1899 00:00:00.
  if (!IsStoredDateTime(dt)) dt = 0;
  double whole = std::trunc(dt);
  long long ms = std::llround(std::fabs(dt - whole) * kMsPerDay);
  long long days = static_cast<long long>(whole);
  // A fraction that rounds up to a whole day carries into the day count, away from zero:
  // 0.9999999999 gives 86400000 ms and so day 1 at 00:00:00.000.
  if (ms >= static_cast<long long>(kMsPerDay)) {
    ms -= static_cast<long long>(kMsPerDay);
    days += dt >= 0 ? 1 : -1;
  }
  DateTimeParts p;
  CivilFromDays(days - kEpochOffset, p.year, p.month, p.day);
  p.millisecond = static_cast<int>(ms % 1000);
  long long s = ms / 1000;
  p.second = static_cast<int>(s % 60);
  p.minute = static_cast<int>((s / 60) % 60);
  // After the carry ms is below one day, so the hour stays within 0..23.
  p.hour = static_cast<int>(s / 3600);
  return p;
}

double RoundToMillisecond(double dt) { return std::round(dt * kMsPerDay) / kMsPerDay; }

namespace {

// Milliseconds of a day count, its magnitude held within the range of dates
// (NaN counts as 0): at most about 2.6e14, far inside a long long.
long long Milliseconds(double dt) {
  if (std::isnan(dt)) dt = 0;
  // One day beyond the range on either side, so infinities clamp and the product stays near 2.6e14
  // at most.
  dt = std::clamp(dt, -kMaxDayCount - 1, kMaxDayCount + 1);
  return std::llround(dt * kMsPerDay);
}

}  // namespace

// Integer division truncates towards zero: 119999 ms is 1 minute and -90000 ms is -1.
long long WholeMinutesBetween(double from, double to) { return (Milliseconds(to) - Milliseconds(from)) / 60000; }

long long WholeDaysBetween(double from, double to) {
  return (Milliseconds(to) - Milliseconds(from)) / static_cast<long long>(kMsPerDay);
}

std::string FormatShortDate(double dt) {
  DateTimeParts p = DecodeDateTime(dt);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d.%02d.%04d", p.day, p.month, p.year);
  return buf;
}

std::string FormatLongTime(double dt) {
  DateTimeParts p = DecodeDateTime(dt);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", p.hour, p.minute, p.second);
  return buf;
}

std::string FormatDateTime(double dt) { return FormatShortDate(dt) + " " + FormatLongTime(dt); }

bool ParseDateTime(const std::string& text, double& out) {
  DateTimeParts p;
  int n = 0;
  // sscanf stops at the first field that does not match, so `matched` counts fields from the left;
  // four fields (date and hour only) or fewer than three give false.
  int matched = std::sscanf(text.c_str(), "%d.%d.%d %d:%d:%d%n", &p.day, &p.month, &p.year, &p.hour,
                            &p.minute, &p.second, &n);
  if (matched == 3 || matched == 5 || matched == 6) {
    if (matched == 3) p.hour = p.minute = p.second = 0;
    if (matched == 5) p.second = 0;
    return EncodeDateTime(p, out);
  }
  return false;
}

double Now() {
  auto& clock = ClockSlot();
  // An empty std::function tests false, so the real clock serves until a test installs one.
  return clock ? clock() : RealNow();
}

void SetClockForTests(std::function<double()> clock) { ClockSlot() = std::move(clock); }

}  // namespace vestra
