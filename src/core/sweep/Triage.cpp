/*
 * Turns a failing pass into a Triage. Confirm alternates replays on the failing CPU and on the
 * other CPU until each has ReplaysPerCpu runs or stop or the budget ends it, then Classify reads
 * the counts. The text and JSON helpers format the result for the summary.
 */
#include "core/sweep/Triage.h"

namespace sweep {

namespace {

using Clock = std::chrono::steady_clock;

std::string CountText(const Replays& replays) {
  return "CPU " + std::to_string(replays.cpu) + ": wrong " + std::to_string(replays.wrong) + " of " +
         std::to_string(replays.runs);
}

}  // namespace

Triage Confirm(const Replay& replayOn, int failingCpu, int otherCpu, const std::atomic<bool>& stop,
               std::chrono::milliseconds budget) {
  Triage triage;
  triage.failing.cpu = failingCpu;
  triage.other.cpu = otherCpu;
  const Clock::time_point end = Clock::now() + budget;
  // Skips a CPU that is -1 or already done. A CPU that cannot be pinned becomes -1 and gets no
  // more replays; a given-up replay leaves the counts unchanged.
  const auto replay = [&](Replays& replays, int partner) {
    if (replays.cpu < 0 || replays.runs == ReplaysPerCpu) return;
    const PassOutcome outcome = replayOn({replays.cpu, partner}, end);
    if (!outcome.pinned) {  // this CPU cannot be used: its replays count for nothing
      replays.cpu = -1;
      return;
    }
    if (outcome.abandoned) return;  // stopped, or out of time: the loop sees which
    ++replays.runs;
    if (outcome.Failed()) ++replays.wrong;
  };
  // The number of turns is fixed and a given-up replay is not retried, so a CPU can end with fewer
  // than ReplaysPerCpu runs even within the budget.
  for (int turn = 0; turn < ReplaysPerCpu && !stop.load() && Clock::now() < end; ++turn) {
    // With no other CPU the failing CPU is its own partner; the other CPU's replays take the
    // failing CPU as their partner.
    replay(triage.failing, otherCpu < 0 ? failingCpu : otherCpu);
    replay(triage.other, failingCpu);
  }
  const auto complete = [](const Replays& replays) { return replays.cpu < 0 || replays.runs == ReplaysPerCpu; };
  // Stop is reported only if it left a usable CPU short of its replays.
  triage.stopped = stop.load() && !(complete(triage.failing) && complete(triage.other));
  // Clears the counts of an other CPU that was marked unusable, so Classify sees no runs there.
  if (triage.other.cpu < 0) triage.other = {};
  triage.classification = Classify(triage.failing, triage.other);
  return triage;
}

Triage Confirm(const Kernel& kernel, std::uint64_t seed, int failingCpu, int otherCpu, const PassRunner& runner,
               const std::atomic<bool>& stop, std::chrono::milliseconds budget) {
  // The deadline is dropped here: each replay is bounded by the runner's own pass limit, and the
  // budget is checked only between turns.
  return Confirm([&](const PassContext& context, Clock::time_point) { return runner(kernel, seed, context); },
                 failingCpu, otherCpu, stop, budget);
}

Classification Classify(const Replays& failing, const Replays& other) {
  // Order matters: any wrong replay on the other CPU wins over the failing CPU's counts. Failing 3
  // of 3 with the other 0 of 3 gives ThisCore, and failing 1 of 3 gives Intermittent. A failing
  // CPU with no runs, while the other CPU has some, also falls to Intermittent.
  if (other.wrong > 0) return Classification::NotThisCore;
  if (other.runs == 0) return Classification::Unconfirmed;
  if (failing.runs > 0 && failing.wrong == failing.runs) return Classification::ThisCore;
  return Classification::Intermittent;
}

std::string ClassificationText(Classification classification, int failingCpu) {
  switch (classification) {
    case Classification::ThisCore:
      return "this core computes wrong";
    case Classification::Intermittent:
      return "intermittent on CPU " + std::to_string(failingCpu);
    case Classification::NotThisCore:
      return "not this core (memory path, or the program)";
    case Classification::Unconfirmed:
      break;
  }
  return "not confirmed on another CPU";
}

std::string TriageLine(const Triage& triage) {
  std::string line = CountText(triage.failing);
  if (triage.other.cpu >= 0) line += ", " + CountText(triage.other);
  return line + " → " + ClassificationText(triage.classification, triage.failing.cpu) +
         (triage.stopped ? " (replays stopped)" : "");
}

const char* ClassificationName(Classification classification) {
  switch (classification) {
    case Classification::ThisCore:
      return "this-core";
    case Classification::Intermittent:
      return "intermittent";
    case Classification::NotThisCore:
      return "not-this-core";
    case Classification::Unconfirmed:
      break;
  }
  return "unconfirmed";
}

nlohmann::json ToJson(const Triage& triage) {
  const auto replays = [](const Replays& r) {
    return r.cpu < 0 ? nlohmann::json(nullptr) : nlohmann::json{{"cpu", r.cpu}, {"runs", r.runs}, {"wrong", r.wrong}};
  };
  return {{"classification", ClassificationName(triage.classification)},
          {"failing_cpu", replays(triage.failing)},
          {"other_cpu", replays(triage.other)},
          {"stopped", triage.stopped},
          {"text", TriageLine(triage)}};
}

}  // namespace sweep
