#pragma once
// Clocks and the user's time and number formats.

#include <cstdint>
#include <optional>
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

// The current UTC time in ISO 8601 with seconds ("2026-12-13T02:39:46Z").
std::string UtcNowIso8601();
// Seconds since 1970-01-01 UTC as ISO 8601 ("1970-01-01T00:00:00Z"); writes 20 characters and
// a terminating zero into text. Async-signal-safe: plain arithmetic, no locale, no allocation.
void FormatIso8601(std::int64_t unixSeconds, char (&text)[21]);
// Seconds since 1970-01-01 UTC of text in the journal's form ("2026-12-13T02:39:46Z"); nothing
// for text of another form or a field out of its range.
std::optional<std::int64_t> UnixSecondsOfIso8601(const std::string& text);
// The local date-time of a UTC time in ISO 8601 as the journal writes it ("2026-12-13T02:39:46Z");
// nothing for text of another form.
std::optional<double> LocalDateTimeOfIso8601(const std::string& text);
// Seconds since 1970-01-01 UTC. Async-signal-safe.
std::int64_t UnixSeconds();

// The user's long time format and short date format applied to a local date-time, as UTF-8,
// taken from the environment's locale (setlocale(LC_ALL, "") is done once on first use); on
// Windows from the user's locale (GetTimeFormatEx, GetDateFormatEx, GetLocaleInfoEx).
std::string FormatLongTime(double dateTime);
std::string FormatShortDate(double dateTime);
// The user's decimal separator ("." or ",").
std::string DecimalSeparator();

}  // namespace platform
