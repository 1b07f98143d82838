/*
 * Supplies Windows-style clocks and local date-time values: a date-time is a day count in which
 * kUnixEpochAsDateTime marks the Unix epoch and the fraction is the local time of day. LocalNow
 * and LocalDateTimeOfIso8601 build such values and LocalParts reads them back for the locale's
 * formats. The environment's locale is set once before any format or separator lookup.
 */
#include "core/platform/Time.h"

#include "core/platform/Cpu.h"
#include "core/platform/Gbk.h"
#include "core/platform/common/Time.h"

#include <clocale>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <langinfo.h>
#include <mutex>

namespace platform {

using namespace common;

namespace {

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
  // The 0.0005 s keeps a value that floating error leaves just under a whole second from flooring
  // one second short.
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
  // The 32-bit result wraps to 0 about every 49.7 days of uptime.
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
  // Adding the zone's offset makes local seconds: with tm_gmtoff 3600, the epoch itself gives
  // kUnixEpochAsDateTime + 3600/86400, about 0.0417 days on.
  const double localSeconds = double(ts.tv_sec) + double(parts.tm_gmtoff);
  const double ms = double(ts.tv_nsec / 1000000) / 1000.0;
  return kUnixEpochAsDateTime + (localSeconds + ms) / 86400.0;
}

std::optional<double> LocalDateTimeOfIso8601(const std::string& text) {
  const std::optional<std::int64_t> seconds = UnixSecondsOfIso8601(text);
  if (!seconds) return std::nullopt;
  const std::time_t t = static_cast<std::time_t>(*seconds);
  std::tm local{};
  if (!localtime_r(&t, &local)) return std::nullopt;
  return kUnixEpochAsDateTime + (double(t) + double(local.tm_gmtoff)) / 86400.0;
}

void Sleep(std::uint32_t milliseconds) {
  timespec ts{time_t(milliseconds / 1000), long(milliseconds % 1000) * 1000000L};
  // nanosleep leaves the remaining time in ts when a signal interrupts it, so the loop sleeps only
  // what is left.
  while (nanosleep(&ts, &ts) != 0) {
  }
}

std::int64_t UnixSeconds() { return Realtime().tv_sec; }

std::string FormatLongTime(double dateTime) {
  UseEnvironmentLocale();
  // The locale is set here as well because nl_langinfo is evaluated before FormatWith's own call
  // can set it.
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
  // One second and 250 ns give 10,000,000 + 2 counts; parts below 100 ns are dropped.
  return std::int64_t(ts.tv_sec) * kCountsPerSecond + ts.tv_nsec / kNanosecondsPerCount;
}

std::int64_t QueryPerformanceFrequency() { return kCountsPerSecond; }

}  // namespace platform
