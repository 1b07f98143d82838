#include "platform/Time.h"

#include <gtest/gtest.h>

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

}  // namespace
