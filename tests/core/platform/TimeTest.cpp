#include "core/platform/Time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace {

// The handler-safe formatter against known dates, leap days and times before 1970.
TEST(Time, FormatIso8601) {
  const struct {
    std::int64_t seconds;
    const char* text;
  } cases[] = {
      {0, "1970-01-01T00:00:00Z"},
      {951825599, "2000-02-29T11:59:59Z"},
      {1798508386, "2026-12-29T01:39:46Z"},
      {4107542400, "2100-03-01T00:00:00Z"},
      {-1, "1969-12-31T23:59:59Z"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seconds);
    char text[21];
    platform::FormatIso8601(c.seconds, text);
    EXPECT_STREQ(text, c.text);
  }
  EXPECT_EQ(platform::UtcNowIso8601().size(), 20u);
}

// A date-time is taken to the nearest millisecond before its seconds are shown: a value a
// hair below a whole second, as sums of days leave it, shows that second.
TEST(Time, ShownSecondsRoundToTheNearestMillisecond) {
  // Compared with whole seconds in the same format, whatever the locale's time format is.
  const double noon = 46000.5;  // 12:00:00 of a day in 2025
  const auto shown = [noon](double offsetSeconds) { return platform::FormatLongTime(noon + offsetSeconds / 86400); };
  struct {
    double offsetSeconds;
    double shownSecond;
  } const cases[] = {{-0.0004, 0}, {-0.0006, -1}, {0.9994, 0}, {0.9996, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.offsetSeconds);
    EXPECT_EQ(shown(c.offsetSeconds), shown(c.shownSecond));
  }
  EXPECT_NE(shown(-1), shown(0));
}

}  // namespace
