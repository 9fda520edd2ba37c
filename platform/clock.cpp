/*
 * Converts between calendar date-times and milliseconds from 1970-01-01 00:00, and derives
 * weekdays, through a day number that may be negative. No time zone or daylight shift enters, so a
 * day has 86400 seconds. The way back drops a part of a second by rounding down.
 */
#include "platform/clock.h"

namespace tvplat {
namespace {

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's civil algorithms; the
// standard <chrono> cannot be used in targets that compile their texts as GBK).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // The year is counted from March, so a leap day is its last day: 1970-01-01 gives y 1969, era 4,
  // yoe 369, doy 306, doe 135080, and 584388 + 135080 - 719468 = 0.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int* y, int* m, int* d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  *d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  *m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  *y = static_cast<int>(static_cast<int64_t>(yoe) + era * 400 + (*m <= 2));
}

int64_t FloorDiv(int64_t a, int64_t b) {
  // Plain division rounds toward zero; this rounds down. So -1 ms gives second -1, day -1 and rest
  // 86399, which is 1969-12-31 23:59:59 and not a negative time of day.
  return a >= 0 ? a / b : -((-a + b - 1) / b);
}

}  // namespace

int GetWeekday(const DateTime& t) {
  int64_t days = DaysFromCivil(t.year, t.month, t.day);
  // 1970-01-01 was a Thursday (5).
  return static_cast<int>(((days % 7) + 7 + 4) % 7) + 1;
}
int GetHour(const DateTime& t) {
  return t.hour;
}
int GetMinute(const DateTime& t) {
  return t.minute;
}
int GetSecond(const DateTime& t) {
  return t.second;
}

int64_t CivilMilliseconds(const DateTime& t) {
  int64_t days =
      DaysFromCivil(t.year, static_cast<unsigned>(t.month), static_cast<unsigned>(t.day));
  return ((days * 24 + t.hour) * 60 + t.minute) * 60000 + t.second * 1000;
}

DateTime CivilFromMilliseconds(int64_t ms) {
  int64_t secs = FloorDiv(ms, 1000);
  int64_t days = FloorDiv(secs, 86400);
  int64_t rest = secs - days * 86400;
  DateTime t;
  CivilFromDays(days, &t.year, &t.month, &t.day);
  t.hour = static_cast<int>(rest / 3600);
  t.minute = static_cast<int>(rest / 60 % 60);
  t.second = static_cast<int>(rest % 60);
  return t;
}

}  // namespace tvplat
