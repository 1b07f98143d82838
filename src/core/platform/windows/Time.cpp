#include "core/platform/Time.h"

#include "core/platform/Cpu.h"
#include "core/platform/common/Time.h"

#include <windows.h>

#include <cmath>

namespace platform {

using namespace common;

namespace {

constexpr std::int64_t kFileTimeOfUnixEpoch = 116444736000000000;  // 100 ns since 1601-01-01
constexpr std::int64_t kFileTimePerSecond = 10'000'000;

std::int64_t FileTimeNow() {
  FILETIME now{};
  ::GetSystemTimePreciseAsFileTime(&now);
  return std::int64_t((std::uint64_t(now.dwHighDateTime) << 32) | now.dwLowDateTime);
}

SYSTEMTIME SystemTimeOfUnixSeconds(std::int64_t seconds) {
  const std::uint64_t ticks = std::uint64_t(seconds * kFileTimePerSecond + kFileTimeOfUnixEpoch);
  const FILETIME time{DWORD(ticks), DWORD(ticks >> 32)};
  SYSTEMTIME parts{};
  (void)::FileTimeToSystemTime(&time, &parts);
  return parts;
}

double DateTimeOfSystemTime(const SYSTEMTIME& t) {
  const double days = double(DaysOfCivil(t.wYear, t.wMonth, t.wDay)) + kUnixEpochAsDateTime;
  return days + (t.wHour * 3600 + t.wMinute * 60 + t.wSecond + t.wMilliseconds / 1000.0) / 86400.0;
}

// The parts of a local date-time, taken to the nearest millisecond first: a value a hair below a
// whole second, as sums of days leave it, shows that second.
SYSTEMTIME SystemTimeOfDateTime(double dateTime) {
  const std::int64_t ms = std::int64_t(std::floor((dateTime - kUnixEpochAsDateTime) * 86400000.0 + 0.5));
  const std::int64_t days = ms >= 0 ? ms / 86400000 : (ms - 86399999) / 86400000;
  const std::int64_t msOfDay = ms - days * 86400000;
  const CivilDate date = CivilOfDays(days);
  SYSTEMTIME t{};
  t.wYear = WORD(date.year);
  t.wMonth = WORD(date.month);
  t.wDay = WORD(date.day);
  t.wDayOfWeek = WORD(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday, 4
  t.wHour = WORD(msOfDay / 3600000);
  t.wMinute = WORD(msOfDay / 60000 % 60);
  t.wSecond = WORD(msOfDay / 1000 % 60);
  return t;
}

std::string Utf8(const wchar_t* text, int length) {
  if (length <= 0) return {};
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
  std::string utf8(std::size_t(size > 0 ? size : 0), '\0');
  (void)::WideCharToMultiByte(CP_UTF8, 0, text, length, utf8.data(), size, nullptr, nullptr);
  return utf8;
}

}  // namespace

// The milliseconds of the performance counter, the clock the C library's CLOCK_MONOTONIC reads too:
// the system's own tick counts the same time but in steps of 10 to 16 ms.
std::uint32_t GetTickCount() { return static_cast<std::uint32_t>(QueryPerformanceCounter() / 10000); }

TimeOfDay UtcTimeOfDay() {
  SYSTEMTIME t{};
  ::GetSystemTime(&t);
  return {t.wHour, t.wMinute, t.wSecond, t.wMilliseconds};
}

double LocalNow() {
  SYSTEMTIME t{};
  ::GetLocalTime(&t);
  return DateTimeOfSystemTime(t);
}

std::optional<double> LocalDateTimeOfIso8601(const std::string& text) {
  const std::optional<std::int64_t> seconds = UnixSecondsOfIso8601(text);
  if (!seconds) return std::nullopt;
  const SYSTEMTIME utc = SystemTimeOfUnixSeconds(*seconds);
  SYSTEMTIME local{};
  if (!::SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) return std::nullopt;
  return DateTimeOfSystemTime(local);
}

void Sleep(std::uint32_t milliseconds) { ::Sleep(milliseconds); }

std::int64_t UnixSeconds() {
  const std::int64_t ticks = FileTimeNow() - kFileTimeOfUnixEpoch;
  return ticks >= 0 ? ticks / kFileTimePerSecond : (ticks - kFileTimePerSecond + 1) / kFileTimePerSecond;
}

std::string FormatLongTime(double dateTime) {
  const SYSTEMTIME t = SystemTimeOfDateTime(dateTime);
  wchar_t text[128];
  const int n = ::GetTimeFormatEx(LOCALE_NAME_USER_DEFAULT, 0, &t, nullptr, text, 128);
  return Utf8(text, n - 1);
}

std::string FormatShortDate(double dateTime) {
  const SYSTEMTIME t = SystemTimeOfDateTime(dateTime);
  wchar_t text[128];
  const int n = ::GetDateFormatEx(LOCALE_NAME_USER_DEFAULT, DATE_SHORTDATE, &t, nullptr, text, 128, nullptr);
  return Utf8(text, n - 1);
}

std::string DecimalSeparator() {
  wchar_t text[8];
  const int n = ::GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, text, 8);
  const std::string separator = Utf8(text, n - 1);
  return separator.empty() ? "." : separator;
}

// The performance counter in counts of 100 ns, whatever the system's own frequency.
std::int64_t QueryPerformanceCounter() {
  LARGE_INTEGER counter{}, frequency{};
  (void)::QueryPerformanceCounter(&counter);
  (void)::QueryPerformanceFrequency(&frequency);
  const std::int64_t f = frequency.QuadPart > 0 ? frequency.QuadPart : kFileTimePerSecond;
  const std::int64_t c = counter.QuadPart;
  return c / f * kFileTimePerSecond + c % f * kFileTimePerSecond / f;
}

std::int64_t QueryPerformanceFrequency() { return kFileTimePerSecond; }

}  // namespace platform
