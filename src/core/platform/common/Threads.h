#pragma once
// What the two system files of Threads.h share: the steps of the seven Windows priorities from
// the process's own nice value.

namespace platform::common {

struct PriorityStep {
  int priority;
  int offset;  // from the process's nice value at start
};
// Ordered by distance from normal, so that a tie of clamped nice values reads as the priority
// nearest to normal.
inline constexpr PriorityStep kPrioritySteps[] = {
    {0, 0},     // THREAD_PRIORITY_NORMAL
    {1, -2},    // THREAD_PRIORITY_ABOVE_NORMAL
    {-1, 2},    // THREAD_PRIORITY_BELOW_NORMAL
    {2, -5},    // THREAD_PRIORITY_HIGHEST
    {-2, 5},    // THREAD_PRIORITY_LOWEST
    {15, -20},  // THREAD_PRIORITY_TIME_CRITICAL
    {-15, 39},  // THREAD_PRIORITY_IDLE: from any start (-20 at least) clamped to 19, the lowest there is
};

// The step of a priority; nullptr for a value that is not one of the seven.
const PriorityStep* StepOf(int priority);
// The nice value of a step, clamped to -20..19.
int NiceOfStep(const PriorityStep& step);

}  // namespace platform::common
