// The display throttle without a toolkit: controls are numbers, each show is recorded.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/view/DisplayThrottle.h"

namespace {

std::vector<std::pair<int, std::string>>& Shown() {
  static std::vector<std::pair<int, std::string>> shown;
  return shown;
}

void Show(int control, const std::string& text) { Shown().emplace_back(control, text); }

using Throttle = view::DisplayThrottle<int, std::string>;
using Shows = std::vector<std::pair<int, std::string>>;

TEST(DisplayThrottle, WhileHeldOnlyEachControlsLatestTextShowsAtTheEndOfTheInterval) {
  Shown().clear();
  Throttle throttle;
  throttle.SetHeld(true);
  EXPECT_TRUE(throttle.Set(2, "1", Show));   // the first to wait starts the interval
  EXPECT_FALSE(throttle.Set(1, "a", Show));
  EXPECT_FALSE(throttle.Set(2, "3", Show));
  EXPECT_TRUE(Shown().empty());
  throttle.Flush();
  EXPECT_EQ(Shown(), (Shows{{2, "3"}, {1, "a"}}));  // in the order the controls first waited
  EXPECT_TRUE(throttle.Set(1, "b", Show));   // a new interval
}

TEST(DisplayThrottle, NotHeldATextShowsAtOnceAndReleasingShowsWhatWaited) {
  Shown().clear();
  Throttle throttle;
  EXPECT_FALSE(throttle.Set(1, "now", Show));
  EXPECT_EQ(Shown(), (Shows{{1, "now"}}));
  throttle.SetHeld(true);
  throttle.Set(1, "later", Show);
  throttle.SetHeld(false);
  EXPECT_EQ(Shown(), (Shows{{1, "now"}, {1, "later"}}));
}

}  // namespace
