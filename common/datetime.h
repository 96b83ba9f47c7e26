// Date-times as the system stores them: a double day count from
// 30 December 1899 (local time), the fraction being the time of day.
// The system's short date is dd.MM.yyyy and its long time hh:mm:ss, whatever
// the locale.
#pragma once

#include <functional>
#include <string>

namespace vestra {

struct DateTimeParts {
  int year = 1899, month = 12, day = 30;
  int hour = 0, minute = 0, second = 0, millisecond = 0;
};

// Day count of a calendar date and time; false when the parts are invalid.
bool EncodeDateTime(const DateTimeParts& p, double& out);
double EncodeDateTimeOrZero(const DateTimeParts& p);
// Calendar date and time of a day count, rounded to the millisecond.
DateTimeParts DecodeDateTime(double dt);

// The largest magnitude of a day count that names a date: 31.12.9999.
inline constexpr double kMaxDayCount = 2958465.0;
// True when `dt` is finite and within kMaxDayCount days of the epoch. A
// stored date-time that fails this is no date: it is never converted to
// integers, and whoever reads it treats its record as unreadable.
bool IsStoredDateTime(double dt);

// A day count rounded to the nearest millisecond: time differences in whole
// minutes or days are computed from these, so 120 minutes never counts as 119.
double RoundToMillisecond(double dt);
// Whole minutes and whole days from `from` to `to`, truncated towards zero.
// A value that is no stored date-time (IsStoredDateTime) counts as the
// nearest end of the range, so the arithmetic never overflows.
long long WholeMinutesBetween(double from, double to);
long long WholeDaysBetween(double from, double to);

std::string FormatShortDate(double dt);   // dd.MM.yyyy
std::string FormatLongTime(double dt);    // hh:mm:ss
std::string FormatDateTime(double dt);    // dd.MM.yyyy hh:mm:ss
// Parses "dd.MM.yyyy", "dd.MM.yyyy hh:mm" or "dd.MM.yyyy hh:mm:ss".
bool ParseDateTime(const std::string& text, double& out);

// The one clock of the system. Every piece of code that reads the current
// date or time calls Now(); tests set a fixed time with SetClockForTests.
double Now();
void SetClockForTests(std::function<double()> clock);  // empty: real clock

}  // namespace vestra
