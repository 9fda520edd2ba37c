// Local date and time in whole seconds, and the blocking delay.
#pragma once

#include <cstdint>

namespace tvplat {

struct DateTime {
  int year = 1970;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
  bool operator==(const DateTime&) const = default;
};

DateTime GetNow();
// 1 Sunday to 7 Saturday.
int GetWeekday(const DateTime& t);
int GetHour(const DateTime& t);
int GetMinute(const DateTime& t);
int GetSecond(const DateTime& t);

// Blocks the GUI thread for ms milliseconds: no event of any kind is processed meanwhile.
void Delay(int ms);

// Milliseconds since 1970-01-01 00:00 of the local civil calendar, and back.
int64_t CivilMilliseconds(const DateTime& t);
DateTime CivilFromMilliseconds(int64_t ms);

}  // namespace tvplat
