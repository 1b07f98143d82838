#pragma once
// The run driver: how a front end without an event loop of its own (kvstress, a per-core step)
// drives a started run controller on its thread. It serves the workers' reports as they come,
// beats the controller's heart every Heartbeat, stops the run once its deadline has passed and
// goes on until the run is over (its workers drained). The window beats with the same Heartbeat
// from its own timer.

#include <chrono>
#include <functional>
#include <optional>

class RunController;

namespace run {

// The controller's heartbeat (RunController::Tick): the elapsed time, the watchdogs, the timed
// steps, the chart's points.
inline constexpr std::chrono::milliseconds Heartbeat{900};
// The driver gives its front end a turn (its signals, its status line) at least this often.
inline constexpr std::chrono::milliseconds LongestWait{100};

class RunDriver {
 public:
  using Clock = std::chrono::steady_clock;

  // deadline: when the run is stopped (Stop drains it); none: only the front end or a fault ends it.
  RunDriver(RunController& run, std::optional<Clock::time_point> deadline);

  // Drives the run until it is over, that is Idle again (call it after PressStart). between is the
  // front end's turn, after every wait and beat; it may stop the run itself.
  void Drive(const std::function<void()>& between = {});

  // Whether the deadline passed and stopped the run.
  bool DeadlineReached() const { return deadlineReached_; }

 private:
  RunController& run_;
  std::optional<Clock::time_point> deadline_;
  Clock::time_point nextBeat_;
  bool deadlineReached_ = false;
};

}  // namespace run
