#include "cli/kvstress/StatusLine.h"

#include <algorithm>
#include <chrono>
#include <iostream>

#include "cli/kvstress/TextColumns.h"
#include "core/platform/Console.h"

namespace {
constexpr int kStderr = 2;
}  // namespace

double PlanSecondsLeft(int step, int steps, double stepSeconds, double inStep) {
  return (steps - step) * stepSeconds + std::max(0.0, stepSeconds - inStep);
}

StatusFacts RunStatusFacts(const StressPlan& plan, const RunSnapshot& snapshot, double elapsed, double inStep) {
  const StressOptions& o = plan.options;
  StatusFacts facts;
  facts.elapsedSeconds = elapsed;
  if (o.duration) facts.secondsLeft = std::max(0.0, double(o.duration->count()) - elapsed);
  const int place = plan.PlaceOfStep(snapshot.step);
  if (plan.mode != RunMode::Troubleshoot || place == 0) return facts;
  facts.step = place;
  facts.steps = int(plan.tests.size());
  facts.stepWhat = plan.tests[std::size_t(place - 1)]->name;
  const double stepsLeft = PlanSecondsLeft(facts.step, facts.steps, double(o.stepTime.count()), inStep);
  facts.secondsLeft = std::min(facts.secondsLeft.value_or(stepsLeft), stepsLeft);
  return facts;
}

std::string StatusRedraw(const std::string& status, bool escapes, int width) {
  if (escapes) return '\r' + status + "\x1b[K";
  const std::size_t blanks = std::max<std::ptrdiff_t>(0, width - std::ptrdiff_t(Utf8Width(status)));
  return '\r' + status + std::string(blanks, ' ');
}

StderrLines::StderrLines()
    : terminal_(platform::IsTerminal(kStderr)),
      escapes_(terminal_ && platform::TerminalTakesEscapes(kStderr)),
      pacer_(terminal_) {}

void StderrLines::Line(const std::string& text) {
  const std::lock_guard lock(mutex_);
  EraseStatus();
  std::cerr << text << '\n';
}

void StderrLines::Status(const std::function<std::string(int columns)>& status) {
  const long long now = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
  const std::lock_guard lock(mutex_);
  if (!pacer_.Due(now)) return;
  if (!terminal_) {
    std::cerr << status(0) << '\n';
    return;
  }
  // One column stays free: a line that fills the last one makes some terminals wrap.
  const int width = platform::TerminalColumns(kStderr) - 1;
  std::cerr << StatusRedraw(status(width), escapes_, width) << std::flush;
  statusShown_ = true;
}

void StderrLines::ClearStatus() {
  const std::lock_guard lock(mutex_);
  EraseStatus();
}

void StderrLines::EraseStatus() {
  if (!statusShown_) return;
  // Blanks leave the cursor at the line's end: back to its start for the line that follows.
  std::cerr << StatusRedraw("", escapes_, platform::TerminalColumns(kStderr) - 1) << (escapes_ ? "" : "\r");
  statusShown_ = false;
}
