/*
 * Converts between day counts since 1970-01-01 and Gregorian dates, and between Unix seconds and
 * the fixed 20-character UTC form "YYYY-MM-DDTHH:MM:SSZ". Parsing and formatting both split
 * seconds into whole days plus a second of the day, and hand the days to DaysOfCivil or
 * CivilOfDays.
 */
#include "core/platform/common/Time.h"

#include <cstdio>

#include "core/platform/Time.h"

namespace platform {

using namespace common;

namespace common {

// Days and civil dates by eras of 400 years, each of 146097 days, starting on a 1st of March.
CivilDate CivilOfDays(std::int64_t days) {
  const std::int64_t z = days + 719468;
  // Rounds toward minus infinity, so a day before the first era still lands in a negative era with
  // a non-negative dayOfEra.
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t dayOfEra = z - era * 146097;
  const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  // Counts months from March as 0, so January is 10 and February is 11. Example: days 0 gives z
  // 719468, era 4, dayOfEra 135080, yearOfEra 369, dayOfYear 306, shiftedMonth 10, day 1, month 1,
  // year 1970.
  const std::int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;
  const int day = static_cast<int>(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
  const int month = static_cast<int>(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
  // January and February close the March-based year, so they belong to the next calendar year.
  return {yearOfEra + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

std::int64_t DaysOfCivil(std::int64_t year, int month, int day) {
  // Moves January and February to the end of the previous year, so the leap day falls last.
  year -= month <= 2 ? 1 : 0;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const std::int64_t yearOfEra = year - era * 400;
  const std::int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  // Example: 1970-01-01 gives year 1969, era 4, dayOfYear 306, dayOfEra 135080, and 584388 +
  // 135080 - 719468 = 0.
  return era * 146097 + dayOfEra - 719468;
}

}  // namespace common

std::optional<std::int64_t> UnixSecondsOfIso8601(const std::string& text) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, consumed = 0;
  char zone = 0;
  // %n records how many characters were read; the check against text.size() rejects trailing text,
  // and only 'Z' is accepted as the zone.
  if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c%n", &year, &month, &day, &hour, &minute, &second, &zone,
                  &consumed) != 7 ||
      zone != 'Z' || std::size_t(consumed) != text.size())
    return std::nullopt;
  // A second of 60 passes and counts as the next minute's :00.
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60 || hour < 0 ||
      minute < 0 || second < 0)
    return std::nullopt;
  return common::DaysOfCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
}

void FormatIso8601(std::int64_t unixSeconds, char (&text)[21]) {
  // Floor division keeps secondOfDay in 0..86399: -1 gives days -1 and secondOfDay 86399,
  // formatted as 1969-12-31T23:59:59Z.
  const std::int64_t days = unixSeconds >= 0 ? unixSeconds / 86400 : (unixSeconds - 86399) / 86400;
  const std::int64_t secondOfDay = unixSeconds - days * 86400;
  const common::CivilDate date = common::CivilOfDays(days);
  const auto put = [&text](int at, std::int64_t value, int digits) {
    // Writes digits right to left at a fixed width; a value with more digits keeps only its lowest
    // ones.
    for (int i = digits - 1; i >= 0; --i, value /= 10) text[at + i] = static_cast<char>('0' + value % 10);
  };
  const char pattern[] = "0000-00-00T00:00:00Z";
  // Copying all 21 bytes, the terminator included, leaves text NUL-terminated.
  for (int i = 0; i < 21; ++i) text[i] = pattern[i];
  put(0, date.year, 4);
  put(5, date.month, 2);
  put(8, date.day, 2);
  put(11, secondOfDay / 3600, 2);
  put(14, secondOfDay / 60 % 60, 2);
  put(17, secondOfDay % 60, 2);
}

std::string UtcNowIso8601() {
  char text[21];
  FormatIso8601(UnixSeconds(), text);
  return text;
}

}  // namespace platform
