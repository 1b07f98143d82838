#pragma once
// Clocks and the user's time and number formats.

#include <cstdint>
#include <string>

namespace platform {

// Milliseconds of a monotonic clock, truncated to 32 bits: it wraps like the original.
std::uint32_t GetTickCount();

struct TimeOfDay {
  int hour, minute, second, millisecond;
};
TimeOfDay UtcTimeOfDay();

// Local date and time as days since 1899-12-30, the time of day as fraction, with milliseconds.
double LocalNow();

void Sleep(std::uint32_t milliseconds);

// The user's long time format and short date format applied to a local date-time, as UTF-8,
// taken from the environment's locale (setlocale(LC_ALL, "") is done once on first use).
std::string FormatLongTime(double dateTime);
std::string FormatShortDate(double dateTime);
// The user's decimal separator ("." or ",").
std::string DecimalSeparator();

}  // namespace platform
