// The tick is CLOCK_MONOTONIC, and local time is in the zone that the environment variable TZ
// chooses, as the C library reads it: POSIX's clocks and rule (Windows has clocks of its own and
// takes the zone from its settings).

#include "core/platform/Time.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

// The days since 1899-12-30 of a broken-down date-time, by the civil calendar.
double DateTimeOf(const std::tm& parts) {
  const int year = parts.tm_year + 1900;
  const int y = year - 1;
  const long daysBeforeYear = 365L * y + y / 4 - y / 100 + y / 400;  // since 0001-01-01
  constexpr long kDaysTo1899_12_30 = 693593;                        // 0001-01-01 to 1899-12-30
  const long days = daysBeforeYear + parts.tm_yday - kDaysTo1899_12_30;
  return double(days) + (parts.tm_hour * 3600 + parts.tm_min * 60 + parts.tm_sec) / 86400.0;
}

// The program's local time is the C library's local time of the same instant, in whatever
// zone the test runs (CTest runs it in several).
TEST(LocalTime, IsTheCLibrarysLocalTimeOfTheSameInstant) {
  // Read between two equal readings of the second, so that all three are the same instant. The
  // readings come from the precise real-time clock that LocalNow reads: time() may read a coarse
  // copy that trails it by a tick, and so name the second before LocalNow's.
  const auto second = [] {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return now.tv_sec;
  };
  for (;;) {
    const std::time_t before = second();
    const double local = platform::LocalNow();
    const std::time_t after = second();
    if (before != after) continue;
    std::tm parts{};
    ASSERT_NE(localtime_r(&before, &parts), nullptr);
    const double expected = DateTimeOf(parts);
    EXPECT_GE(local, expected - 0.0001 / 86400) << "TZ=" << (std::getenv("TZ") ? std::getenv("TZ") : "");
    EXPECT_LT(local, expected + 1.0 / 86400) << "TZ=" << (std::getenv("TZ") ? std::getenv("TZ") : "");
    return;
  }
}

// The journal's UTC times read back as local date-times, in a zone eight hours east; text of any
// other form is refused.
TEST(Time, LocalDateTimeOfIso8601) {
  const char* const previous = std::getenv("TZ");
  const std::string saved = previous ? previous : "";
  setenv("TZ", "CST-8", 1);
  tzset();
  EXPECT_DOUBLE_EQ(platform::LocalDateTimeOfIso8601("2026-12-01T10:00:00Z").value(), 46357.75);
  EXPECT_DOUBLE_EQ(platform::LocalDateTimeOfIso8601("2026-12-31T20:00:00Z").value(), 46388.0 + 4.0 / 24);
  for (const char* text : {"", "2026-12-01 10:00:00", "2026-12-01T10:00:00+01:00", "2026-12-01T10:00:00Zx", "later"})
    EXPECT_FALSE(platform::LocalDateTimeOfIso8601(text)) << text;
  if (previous) setenv("TZ", saved.c_str(), 1);
  else unsetenv("TZ");
  tzset();
}

// The tick against the monotonic clock read around it: the same milliseconds, truncated to
// 32 bits, never behind the reading before it and never ahead of the one after.
TEST(Time, TheTickIsTheMonotonicClockInMilliseconds) {
  const auto monotonicMs = [] {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::uint64_t(ts.tv_sec) * 1000u + std::uint64_t(ts.tv_nsec) / 1000000u;
  };
  for (int reading = 0; reading < 200; ++reading) {
    SCOPED_TRACE(reading);
    const std::uint64_t before = monotonicMs();
    const std::uint32_t tick = platform::GetTickCount();
    const std::uint64_t after = monotonicMs();
    // In 32-bit arithmetic, so that a wrap between the readings is no failure.
    EXPECT_LE(std::uint32_t(tick - std::uint32_t(before)), std::uint32_t(after - before));
    platform::Sleep(reading % 7);
  }
}

}  // namespace
