/*
 * Checks the error mode and thread priorities. SetErrorMode returns the previous mode, and
 * priorities accept only the named values, which map onto nice values. Priority changes run in
 * their own thread, so the test thread keeps normal priority.
 */
#include "platform/Threads.h"

#include <thread>

#include <gtest/gtest.h>

using namespace platform;

TEST(Threads, ErrorModeIsSetAndRestored) {
  const unsigned before = SetErrorMode(SEM_FAILCRITICALERRORS);
  EXPECT_EQ(GetErrorMode(), SEM_FAILCRITICALERRORS);
  EXPECT_EQ(SetErrorMode(before), SEM_FAILCRITICALERRORS);
  EXPECT_EQ(GetErrorMode(), before);
}

TEST(Threads, OnlyTheWindowsValuesAreAccepted) {
  std::thread([] {
    const ThreadHandle self = GetCurrentThread();
    // Of the values 6 to 19, only the time-critical one is accepted.
    for (int p = 6; p <= 19; ++p)
      if (p != THREAD_PRIORITY_TIME_CRITICAL) {
        EXPECT_FALSE(SetThreadPriority(self, p)) << p;
      }
    // Lowering the priority is always allowed.
    EXPECT_TRUE(SetThreadPriority(self, THREAD_PRIORITY_LOWEST));
    EXPECT_EQ(GetThreadPriority(self), THREAD_PRIORITY_LOWEST);
    // Raising may be refused without privilege; the result is only reported.
    if (SetThreadPriority(self, THREAD_PRIORITY_TIME_CRITICAL)) {
      EXPECT_EQ(GetThreadPriority(self), THREAD_PRIORITY_TIME_CRITICAL);
    }
    // Puts the worker back to default priority before it ends.
    ResetThreadPriority();
  }).join();
  // Normal maps to nice 0, highest to -5, and time-critical to -20.
  EXPECT_EQ(NiceOfPriority(THREAD_PRIORITY_NORMAL), 0);
  EXPECT_EQ(NiceOfPriority(THREAD_PRIORITY_HIGHEST), -5);
  EXPECT_EQ(NiceOfPriority(THREAD_PRIORITY_TIME_CRITICAL), -20);
  EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_NORMAL);
}
