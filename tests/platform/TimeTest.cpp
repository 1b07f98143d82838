#include "platform/Time.h"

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

}  // namespace
