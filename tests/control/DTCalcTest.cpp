/*
 * Checks the elapsed-time calculator, its display parts and text, the timing watchdog that watches
 * those parts, and the replaceable clock. Times are day counts with a fractional part, so each
 * case converts seconds by dividing by SecondsPerDay. Most cases add half a second so truncation
 * lands clearly on a whole count, as 90.5 seconds giving Seconds 90.
 */
#include "control/DTCalc.h"

#include <cmath>

#include <gtest/gtest.h>

#include "platform/Time.h"

namespace {

constexpr double SecondsPerDay = 86400.0;
constexpr double RunStart = 46000.25;  // a morning in 2025

// Sets the start before the end, and both recompute; a negative seconds value puts the end before
// the start.
TDTCalc CalcAfter(double seconds) {
  TDTCalc calc;
  calc.SetStartTime(RunStart);
  calc.SetEndTime(RunStart + seconds / SecondsPerDay);
  return calc;
}

// Each field is a total of the whole interval, not a remainder: 90.5 s gives Seconds 90 and
// Minutes 1, and 400 days gives Hours 9600 (400 × 24) alongside Months 13 and Years 1.
TEST(TDTCalc, ResultsAreTotalsOfTheWholeInterval) {
  const TDTCalc calc = CalcAfter(90.5);
  EXPECT_EQ(calc.Seconds, 90);
  EXPECT_EQ(calc.Minutes, 1);
  EXPECT_EQ(calc.Hours, 0);

  const TDTCalc year = CalcAfter(400 * SecondsPerDay + 1);
  EXPECT_EQ(year.Days, 400);
  EXPECT_EQ(year.Months, 13);
  EXPECT_EQ(year.Years, 1);
  EXPECT_EQ(year.Hours, 9600);
}

TEST(TDTCalc, SettingEitherEndRecomputes) {
  TDTCalc calc;
  calc.SetEndTime(RunStart);
  calc.SetStartTime(RunStart - 2.0 / 24);
  EXPECT_EQ(calc.Hours, 2);
  // The interval is now −1 h − 0.5 s, and the totals truncate toward zero: Hours −1, Minutes −60.
  calc.SetEndTime(RunStart - 3.0 / 24 - 0.5 / SecondsPerDay);
  EXPECT_EQ(calc.Hours, -1);
  EXPECT_EQ(calc.Minutes, -60);
}

struct ElapsedCase {
  double seconds;
  const char* text;
};

class ElapsedTextTable : public testing::TestWithParam<ElapsedCase> {};

TEST_P(ElapsedTextTable, ShowsThePositivePartsWithTheirUnits) {
  const ElapsedCase& c = GetParam();
  EXPECT_EQ(ElapsedPartsText(DisplayedParts(CalcAfter(c.seconds))), c.text);
}

// Parts that are zero are left out, as the seconds of 5400.5, and under a second (0.5) gives empty
// text.
INSTANTIATE_TEST_SUITE_P(
    Examples, ElapsedTextTable,
    testing::Values(ElapsedCase{0.5, ""}, ElapsedCase{3.5, "3 秒"}, ElapsedCase{60.5, "1 分"},
                    ElapsedCase{3725.5, "1 时, 2 分, 5 秒"}, ElapsedCase{5400.5, "1 时, 30 分"},
                    ElapsedCase{90000.5, "1 天, 1 时"},
                    ElapsedCase{400 * SecondsPerDay + 61.5, "1 年, 1 月, 10 天, 1 分, 1 秒"},
                    // a clock behind the start shows nothing rather than negative values
                    ElapsedCase{-3600.5, ""}));

// DisplayedParts keeps negative totals as they are: −3600.5 s gives hours −1 with seconds 0, and
// AnyNegative flags it.
TEST(ElapsedParts, KeepTheSignOfTheirTotals) {
  const ElapsedParts behind = DisplayedParts(CalcAfter(-3600.5));
  EXPECT_EQ(behind.hours, -1);
  EXPECT_EQ(behind.seconds, 0);
  EXPECT_TRUE(behind.AnyNegative());
  EXPECT_FALSE(DisplayedParts(CalcAfter(3725.5)).AnyNegative());
}

// Each evaluation of the same backward reading raises WatchdogRun by one; at FaultRun it returns a
// fault holding the −60 minutes as m1 and m2, keeps returning it, and Reset sets the run to 0 and
// LastMinutes to −1.
TEST(TimingWatchdog, ClockAnHourBehindFaultsAtTheTwentiethEvaluation) {
  TimingWatchdog watchdog;
  const TDTCalc behind = CalcAfter(-3600.5);
  for (int evaluation = 1; evaluation < TimingWatchdog::FaultRun; ++evaluation) {
    SCOPED_TRACE(evaluation);
    EXPECT_FALSE(watchdog.Evaluate(behind.Minutes, DisplayedParts(behind)));
    EXPECT_EQ(watchdog.WatchdogRun(), evaluation);
  }
  const auto fault = watchdog.Evaluate(behind.Minutes, DisplayedParts(behind));
  ASSERT_TRUE(fault);
  EXPECT_EQ(fault->m1, -60);
  EXPECT_EQ(fault->m2, -60);
  EXPECT_TRUE(watchdog.Evaluate(behind.Minutes, DisplayedParts(behind))) << "reported again while the run lasts";

  watchdog.Reset();
  EXPECT_EQ(watchdog.WatchdogRun(), 0);
  EXPECT_EQ(watchdog.LastMinutes(), -1);
}

// Minutes 0, 1, 2 leave the run at 0; the jump to 17 raises it to 1 without a fault, and the same
// reading again sets it back to 0 with LastMinutes 17.
TEST(TimingWatchdog, OneJumpForwardIsForgottenAtTheNextRegularEvaluation) {
  TimingWatchdog watchdog;
  const double minutes[] = {0, 1, 2};
  for (double m : minutes) {
    const TDTCalc calc = CalcAfter(m * 60 + 0.5);
    EXPECT_FALSE(watchdog.Evaluate(calc.Minutes, DisplayedParts(calc)));
  }
  const TDTCalc jumped = CalcAfter(17 * 60 + 0.5);
  EXPECT_FALSE(watchdog.Evaluate(jumped.Minutes, DisplayedParts(jumped)));
  EXPECT_EQ(watchdog.WatchdogRun(), 1);
  EXPECT_FALSE(watchdog.Evaluate(jumped.Minutes, DisplayedParts(jumped)));
  EXPECT_EQ(watchdog.WatchdogRun(), 0);
  EXPECT_EQ(watchdog.LastMinutes(), 17);
}

TEST(DateTimeProvider, TestsCanMoveTheClockAndGiveItBack) {
  SetDateTimeProvider([] { return RunStart; });
  EXPECT_EQ(CurrentDateTime(), RunStart);
  SetDateTimeProvider({});
  // An empty provider gives back the platform clock, compared within one second (1/86400 of a
  // day).
  EXPECT_NEAR(CurrentDateTime(), platform::LocalNow(), 1.0 / SecondsPerDay);
}

}  // namespace
