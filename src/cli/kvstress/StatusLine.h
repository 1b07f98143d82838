#pragma once
// kvstress's status line on standard error: the line shared with the lines above it, and the
// facts it shows of a run (its times and troubleshooting step).

#include <functional>
#include <mutex>
#include <string>

#include "cli/kvstress/Plan.h"
#include "cli/kvstress/Report.h"
#include "core/run/Run.h"

// The time left of a plan of steps of stepSeconds each, while step (1-based) has run for inStep.
double PlanSecondsLeft(int step, int steps, double stepSeconds, double inStep);

// The times and the step of a run for its status line: the time left of a run with a duration,
// and of a troubleshooting run (each test for the step time, one after the other), with its step,
// which has run for inStep seconds.
StatusFacts RunStatusFacts(const StressPlan& plan, const RunSnapshot& snapshot, double elapsed, double inStep);

// The bytes that draw status over the status line in place, on a terminal width columns wide:
// from the line's start, the status, then the rest of the line erased, by "\x1b[K" where the
// terminal takes escape sequences, else by blanks to width.
std::string StatusRedraw(const std::string& status, bool escapes, int width);

// Standard error as the status line shares it with the lines above it, from any thread (a
// per-core run's steps write from their own): a line first erases the status line it would
// otherwise run into. On a terminal the status line is redrawn in place, fitted to its width;
// elsewhere it is a plain line of its own.
class StderrLines {
 public:
  StderrLines();

  void Line(const std::string& text);

  // Shows the status that status() makes, when one is due (4 times a second on a terminal,
  // every 10 s elsewhere); status gets the columns to fit, 0 for any.
  void Status(const std::function<std::string(int columns)>& status);
  void ClearStatus();

 private:
  void EraseStatus();

  std::mutex mutex_;
  bool terminal_;
  bool escapes_;
  StatusPacer pacer_;
  bool statusShown_ = false;
};
