/*
 * Reads the monotonic and real-time clocks and formats date-times in the user's locale. A
 * date-time is a double of days since 1899-12-30 whose fraction is the local time of day: LocalNow
 * builds one from the clock and the zone offset, LocalParts takes it apart, and FormatWith renders
 * the parts with strftime and converts them to UTF-8.
 */
#include "platform/Time.h"

#include "platform/Gbk.h"

#include <clocale>
#include <cmath>
#include <ctime>
#include <langinfo.h>
#include <mutex>

namespace platform {

namespace {

constexpr double kUnixEpochAsDateTime = 25569.0;  // 1970-01-01 in days since 1899-12-30

void UseEnvironmentLocale() {
  static std::once_flag once;
  std::call_once(once, [] { (void)std::setlocale(LC_ALL, ""); });
}

timespec Realtime() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return ts;
}

// Broken-down local time of a date-time double (inverse of LocalNow).
std::tm LocalParts(double dateTime) {
  // The half millisecond absorbs floating-point error before the floor: 25569.5 gives 0.5 × 86400
  // = 43200 seconds, 12:00:00 on 1970-01-01, even when the product comes out just below 43200.
  const double seconds = std::floor((dateTime - kUnixEpochAsDateTime) * 86400.0 + 0.0005);
  // dateTime is local time already, so the parts are read without a time-zone shift.
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm parts{};
  gmtime_r(&t, &parts);
  return parts;
}

std::string FormatWith(const char* format, double dateTime) {
  UseEnvironmentLocale();
  const std::tm parts = LocalParts(dateTime);
  char text[128];
  // strftime returns 0 when the text does not fit the 128 bytes, which gives an empty string.
  const std::size_t n = std::strftime(text, sizeof text, format, &parts);
  return LocaleTextToUtf8(std::string_view(text, n));
}

}  // namespace

std::uint32_t GetTickCount() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  const std::uint64_t ms = std::uint64_t(ts.tv_sec) * 1000u + std::uint64_t(ts.tv_nsec) / 1000000u;
  // 2^32 milliseconds is about 49.7 days, after which the value starts again from 0.
  return static_cast<std::uint32_t>(ms);
}

TimeOfDay UtcTimeOfDay() {
  const timespec ts = Realtime();
  std::tm parts{};
  gmtime_r(&ts.tv_sec, &parts);
  return {parts.tm_hour, parts.tm_min, parts.tm_sec, int(ts.tv_nsec / 1000000)};
}

double LocalNow() {
  const timespec ts = Realtime();
  std::tm parts{};
  localtime_r(&ts.tv_sec, &parts);
  const double localSeconds = double(ts.tv_sec) + double(parts.tm_gmtoff);
  const double ms = double(ts.tv_nsec / 1000000) / 1000.0;
  return kUnixEpochAsDateTime + (localSeconds + ms) / 86400.0;
}

void Sleep(std::uint32_t milliseconds) {
  timespec ts{time_t(milliseconds / 1000), long(milliseconds % 1000) * 1000000L};
  while (nanosleep(&ts, &ts) != 0) {
  }
}

std::string FormatLongTime(double dateTime) {
  UseEnvironmentLocale();
  // The locale must be set before nl_langinfo reads the format; the call inside FormatWith comes
  // after the format has been read.
  return FormatWith(nl_langinfo(T_FMT), dateTime);
}

std::string FormatShortDate(double dateTime) {
  UseEnvironmentLocale();
  return FormatWith(nl_langinfo(D_FMT), dateTime);
}

std::string DecimalSeparator() {
  UseEnvironmentLocale();
  const char* point = std::localeconv()->decimal_point;
  return (point && *point) ? point : ".";
}

}  // namespace platform
