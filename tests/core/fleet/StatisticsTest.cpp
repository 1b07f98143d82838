#include "core/run/Statistics.h"

#include <gtest/gtest.h>

TEST(Statistics, MedianAndMadOfOddEvenAndNoValues) {
  EXPECT_EQ(stats::Median({}), std::nullopt);
  EXPECT_EQ(stats::Median({5}), 5);
  EXPECT_EQ(stats::Median({9, 1, 5}), 5);
  EXPECT_EQ(stats::Median({4, 1, 3, 2}), 2.5);
  // distances from 3: 2 1 0 1 97 -> median 1; the far value does not move it
  EXPECT_EQ(stats::MedianAbsoluteDeviation({1, 2, 3, 4, 100}), 1);
  EXPECT_EQ(stats::MedianAbsoluteDeviation({}), std::nullopt);
}

// However many scores come, the sample stays within its limit and spreads over the whole run:
// its median follows the scores' median and its last value is from near the end.
TEST(Statistics, ThinnedSampleStaysSmallAndEvenlySpread) {
  stats::ThinnedSample sample(64);
  for (int i = 0; i < 100000; ++i) sample.Add(double(i));
  const std::vector<double>& values = sample.Values();
  EXPECT_LE(values.size(), 64u);
  EXPECT_GE(values.size(), 32u);
  EXPECT_EQ(values.front(), 0);
  EXPECT_GT(values.back(), 90000);
  EXPECT_NEAR(*stats::Median(values), 50000, 2500);
  for (std::size_t i = 1; i < values.size(); ++i) EXPECT_EQ(values[i] - values[i - 1], values[1] - values[0]);
}
