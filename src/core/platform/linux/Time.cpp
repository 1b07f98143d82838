#include "core/platform/Time.h"

#include "core/platform/Cpu.h"
#include "core/platform/Gbk.h"

#include <clocale>
#include <cmath>
#include <cstdio>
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
  const std::size_t n = std::strftime(text, sizeof text, format, &parts);
  return LocaleTextToUtf8(std::string_view(text, n));
}

}  // namespace

std::uint32_t GetTickCount() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  const std::uint64_t ms = std::uint64_t(ts.tv_sec) * 1000u + std::uint64_t(ts.tv_nsec) / 1000000u;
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

std::optional<double> LocalDateTimeOfIso8601(const std::string& text) {
  std::tm parts{};
  char zone = 0;
  int consumed = 0;
  if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c%n", &parts.tm_year, &parts.tm_mon, &parts.tm_mday,
                  &parts.tm_hour, &parts.tm_min, &parts.tm_sec, &zone, &consumed) != 7 ||
      zone != 'Z' || std::size_t(consumed) != text.size())
    return std::nullopt;
  parts.tm_year -= 1900;
  parts.tm_mon -= 1;
  const std::time_t t = timegm(&parts);
  std::tm local{};
  if (t == std::time_t(-1) || !localtime_r(&t, &local)) return std::nullopt;
  return kUnixEpochAsDateTime + (double(t) + double(local.tm_gmtoff)) / 86400.0;
}

void Sleep(std::uint32_t milliseconds) {
  timespec ts{time_t(milliseconds / 1000), long(milliseconds % 1000) * 1000000L};
  while (nanosleep(&ts, &ts) != 0) {
  }
}

std::int64_t UnixSeconds() { return Realtime().tv_sec; }

void FormatIso8601(std::int64_t unixSeconds, char (&text)[21]) {
  // Days to a civil date (the proleptic Gregorian calendar), by eras of 400 years.
  const std::int64_t days = unixSeconds >= 0 ? unixSeconds / 86400 : (unixSeconds - 86399) / 86400;
  const std::int64_t secondOfDay = unixSeconds - days * 86400;
  const std::int64_t z = days + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t dayOfEra = z - era * 146097;
  const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const std::int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;
  const std::int64_t day = dayOfYear - (153 * shiftedMonth + 2) / 5 + 1;
  const std::int64_t month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
  const std::int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
  const auto put = [&text](int at, std::int64_t value, int digits) {
    for (int i = digits - 1; i >= 0; --i, value /= 10) text[at + i] = static_cast<char>('0' + value % 10);
  };
  const char pattern[] = "0000-00-00T00:00:00Z";
  for (int i = 0; i < 21; ++i) text[i] = pattern[i];
  put(0, year, 4);
  put(5, month, 2);
  put(8, day, 2);
  put(11, secondOfDay / 3600, 2);
  put(14, secondOfDay / 60 % 60, 2);
  put(17, secondOfDay % 60, 2);
}

std::string UtcNowIso8601() {
  char text[21];
  FormatIso8601(UnixSeconds(), text);
  return text;
}

std::string FormatLongTime(double dateTime) {
  UseEnvironmentLocale();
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

// The performance counter ticks in 100 ns, like the one the run's clock checks were made for.
namespace {
constexpr std::int64_t kCountsPerSecond = 10'000'000;
constexpr std::int64_t kNanosecondsPerCount = 100;
}  // namespace

std::int64_t QueryPerformanceCounter() {
  timespec ts{};
  (void)clock_gettime(CLOCK_MONOTONIC_RAW, &ts);
  return std::int64_t(ts.tv_sec) * kCountsPerSecond + ts.tv_nsec / kNanosecondsPerCount;
}

std::int64_t QueryPerformanceFrequency() { return kCountsPerSecond; }

}  // namespace platform
