#include "core/run/ElapsedTime.h"

#include <cmath>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "core/platform/Time.h"

namespace {

constexpr double SecondsPerDay = 86400.0;
constexpr double RunStart = 46000.25;  // a morning in 2025

TDTCalc CalcAfter(double seconds) {
  TDTCalc calc;
  calc.SetStartTime(RunStart);
  calc.SetEndTime(RunStart + seconds / SecondsPerDay);
  return calc;
}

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
  calc.SetEndTime(RunStart - 3.0 / 24 - 0.5 / SecondsPerDay);
  EXPECT_EQ(calc.Hours, -1);
  EXPECT_EQ(calc.Minutes, -60);
}

struct ElapsedCase {
  const char* name;  // the case's name in the test's own name
  double seconds;
  const char* text;
};

void PrintTo(const ElapsedCase& c, std::ostream* out) { *out << c.seconds << " s"; }

class ElapsedTextTable : public testing::TestWithParam<ElapsedCase> {};

TEST_P(ElapsedTextTable, ShowsThePositivePartsWithTheirUnits) {
  const ElapsedCase& c = GetParam();
  EXPECT_EQ(ElapsedPartsText(DisplayedParts(CalcAfter(c.seconds))), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Examples, ElapsedTextTable,
    testing::Values(ElapsedCase{"UnderASecond", 0.5, ""}, ElapsedCase{"Seconds", 3.5, "3 秒"},
                    ElapsedCase{"AMinute", 60.5, "1 分"}, ElapsedCase{"HoursMinutesSeconds", 3725.5, "1 时, 2 分, 5 秒"},
                    ElapsedCase{"HoursMinutes", 5400.5, "1 时, 30 分"}, ElapsedCase{"DaysHours", 90000.5, "1 天, 1 时"},
                    ElapsedCase{"YearsToSeconds", 400 * SecondsPerDay + 61.5, "1 年, 1 月, 10 天, 1 分, 1 秒"},
                    // a clock behind the start shows nothing rather than negative values
                    ElapsedCase{"ClockBehindTheStart", -3600.5, ""}),
    [](const testing::TestParamInfo<ElapsedCase>& info) { return std::string(info.param.name); });

TEST(ElapsedParts, KeepTheSignOfTheirTotals) {
  const ElapsedParts behind = DisplayedParts(CalcAfter(-3600.5));
  EXPECT_EQ(behind.hours, -1);
  EXPECT_EQ(behind.seconds, 0);
  EXPECT_TRUE(behind.AnyNegative());
  EXPECT_FALSE(DisplayedParts(CalcAfter(3725.5)).AnyNegative());
}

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

// Months of 30.4375 days and years of 365.25 days, around their boundaries: the totals and
// the parts a clock shows.
struct SplitCase {
  double days;
  std::int32_t totalMonths, totalYears;
  ElapsedParts shown;
};

void PrintTo(const SplitCase& c, std::ostream* out) { *out << c.days << " days"; }

class CalendarSplit : public testing::TestWithParam<SplitCase> {};

TEST_P(CalendarSplit, MonthsAndYearsHaveTheirAverageLengths) {
  const SplitCase& c = GetParam();
  const TDTCalc calc = CalcAfter(c.days * SecondsPerDay + 0.5);
  EXPECT_EQ(calc.Days, std::int32_t(c.days));
  EXPECT_EQ(calc.Months, c.totalMonths);
  EXPECT_EQ(calc.Years, c.totalYears);
  const ElapsedParts parts = DisplayedParts(calc);
  EXPECT_EQ(parts.years, c.shown.years);
  EXPECT_EQ(parts.months, c.shown.months);
  EXPECT_EQ(parts.days, c.shown.days);
  EXPECT_EQ(parts.hours, 0);
  EXPECT_EQ(parts.seconds, 0);
}

INSTANTIATE_TEST_SUITE_P(
    AroundMonthsAndYears, CalendarSplit,
    testing::Values(SplitCase{29, 0, 0, {0, 0, 29, 0, 0, 0}},    // short of a month
                    SplitCase{30, 0, 0, {0, 0, 0, 0, 0, 0}},     // 30 days are not yet a month
                    SplitCase{31, 1, 0, {0, 1, 1, 0, 0, 0}},     // past 30.4375 days
                    SplitCase{60, 1, 0, {0, 1, 0, 0, 0, 0}},     // two 30-day months, one average one
                    SplitCase{61, 2, 0, {0, 2, 1, 0, 0, 0}},
                    SplitCase{365, 11, 0, {0, 11, 5, 0, 0, 0}},  // a common year is not yet a year
                    SplitCase{366, 12, 1, {1, 0, 6, 0, 0, 0}},   // a leap year's length is
                    SplitCase{730, 23, 1, {1, 11, 10, 0, 0, 0}}, // two common years are not two
                    SplitCase{1460, 47, 3, {3, 11, 20, 0, 0, 0}},
                    SplitCase{1461, 48, 4, {4, 0, 21, 0, 0, 0}}));  // four years with their leap day

// Any one part below zero makes the parts negative, the seconds of a clock set back by less
// than a minute included.
TEST(ElapsedParts, AnyOnePartNegativeIsNegative) {
  for (int part = 0; part < 6; ++part) {
    SCOPED_TRACE(ElapsedUnits[part]);
    std::int32_t values[6] = {1, 1, 1, 1, 1, 1};
    values[part] = -1;
    const ElapsedParts parts{values[0], values[1], values[2], values[3], values[4], values[5]};
    EXPECT_TRUE(parts.AnyNegative());
  }
  const ElapsedParts setBack = DisplayedParts(CalcAfter(-30.5));
  EXPECT_EQ(setBack.minutes, 0);
  EXPECT_EQ(setBack.seconds, -30);
  EXPECT_TRUE(setBack.AnyNegative());
}

TEST(TimingWatchdog, AClockSetBackLessThanAMinuteFaultsAtTheTwentiethEvaluation) {
  TimingWatchdog watchdog;
  const TDTCalc behind = CalcAfter(-30.5);
  for (int evaluation = 1; evaluation < TimingWatchdog::FaultRun; ++evaluation)
    ASSERT_FALSE(watchdog.Evaluate(behind.Minutes, DisplayedParts(behind))) << evaluation;
  EXPECT_TRUE(watchdog.Evaluate(behind.Minutes, DisplayedParts(behind)));
}

// A jump of more than ten minutes since the previous evaluation is an anomaly; ten are not.
TEST(TimingWatchdog, AJumpIsAnAnomalyFromTenMinutesAndABitOn) {
  const struct {
    double jumpSeconds;
    std::int32_t watchdogRun;
  } cases[] = {{10 * 60, 0}, {10 * 60 + 59, 0}, {11 * 60, 1}, {12 * 60, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.jumpSeconds);
    TimingWatchdog watchdog;
    const TDTCalc before = CalcAfter(0.5);
    const TDTCalc after = CalcAfter(c.jumpSeconds + 0.5);
    (void)watchdog.Evaluate(before.Minutes, DisplayedParts(before));
    (void)watchdog.Evaluate(after.Minutes, DisplayedParts(after));
    EXPECT_EQ(watchdog.WatchdogRun(), c.watchdogRun);
  }
}

// The fault names the minutes of the previous evaluation (m1) and of the latest one (m2).
TEST(TimingWatchdog, TheFaultGivesThePreviousThenTheLatestMinutes) {
  TimingWatchdog watchdog;
  std::optional<TimingFault> fault;
  for (int evaluation = 0; evaluation <= TimingWatchdog::FaultRun && !fault; ++evaluation) {
    const TDTCalc calc = CalcAfter(evaluation * 11 * 60 + 0.5);
    fault = watchdog.Evaluate(calc.Minutes, DisplayedParts(calc));
  }
  ASSERT_TRUE(fault);
  EXPECT_EQ(fault->m1, 19 * 11);
  EXPECT_EQ(fault->m2, 20 * 11);
}

TEST(DateTimeProvider, TestsCanMoveTheClockAndGiveItBack) {
  SetDateTimeProvider([] { return RunStart; });
  EXPECT_EQ(CurrentDateTime(), RunStart);
  SetDateTimeProvider({});
  EXPECT_NEAR(CurrentDateTime(), platform::LocalNow(), 1.0 / SecondsPerDay);
}

}  // namespace
