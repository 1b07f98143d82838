/*
 * Maps a Windows thread priority to a nice value: its step's offset is added to the process's nice
 * value and clamped to -20..19.
 */
#include "core/platform/common/Threads.h"

#include <algorithm>

#include "core/platform/Threads.h"

namespace platform {

using namespace common;

namespace common {

// The table must list the seven Windows constants in this order; a change to either side fails the
// build.
static_assert(kPrioritySteps[0].priority == THREAD_PRIORITY_NORMAL &&
              kPrioritySteps[1].priority == THREAD_PRIORITY_ABOVE_NORMAL &&
              kPrioritySteps[2].priority == THREAD_PRIORITY_BELOW_NORMAL &&
              kPrioritySteps[3].priority == THREAD_PRIORITY_HIGHEST &&
              kPrioritySteps[4].priority == THREAD_PRIORITY_LOWEST &&
              kPrioritySteps[5].priority == THREAD_PRIORITY_TIME_CRITICAL &&
              kPrioritySteps[6].priority == THREAD_PRIORITY_IDLE);

const PriorityStep* StepOf(int priority) {
  for (const PriorityStep& step : kPrioritySteps)
    if (step.priority == priority) return &step;
  return nullptr;
}

// Example: process nice 0 with TIME_CRITICAL's -20 gives -20; process nice 5 with IDLE's 39 gives
// 44, clamped to 19.
int NiceOfStep(const PriorityStep& step) { return std::clamp(ProcessNice() + step.offset, -20, 19); }

}  // namespace common

int NiceOfPriority(int priority) {
  const common::PriorityStep* step = common::StepOf(priority);
  // A value that is none of the seven gets the process's own nice value unchanged.
  return step ? common::NiceOfStep(*step) : ProcessNice();
}

}  // namespace platform
