#pragma once
// What the two system files of Time.h share: calendar arithmetic without the C library (plain
// integers, safe in a signal handler) and the journal's ISO 8601 times.

#include <cstdint>

namespace platform::common {

inline constexpr double kUnixEpochAsDateTime = 25569.0;  // 1970-01-01 in days since 1899-12-30

struct CivilDate {
  std::int64_t year;
  int month;  // 1..12
  int day;    // 1..31
};
// The date of a count of days since 1970-01-01 (the proleptic Gregorian calendar), and back.
CivilDate CivilOfDays(std::int64_t days);
std::int64_t DaysOfCivil(std::int64_t year, int month, int day);

}  // namespace platform::common
