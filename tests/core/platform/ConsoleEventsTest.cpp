// Windows: the console's control events as the termination signals. Each event comes the way the
// system sends it: CtrlRoutine, which Windows runs on a new thread of the process for the event.

#include <windows.h>

#include <csignal>
#include <cstdint>
#include <thread>

#include <gtest/gtest.h>

#include "core/platform/Faults.h"
#include "core/platform/TerminationSignals.h"

namespace {

using namespace std::chrono_literals;

void SendConsoleEvent(DWORD event) {
  const auto routine = reinterpret_cast<LPTHREAD_START_ROUTINE>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernelbase.dll"), "CtrlRoutine")));
  ASSERT_NE(routine, nullptr);
  const HANDLE thread = ::CreateThread(nullptr, 0, routine, reinterpret_cast<void*>(std::uintptr_t(event)), 0, nullptr);
  ASSERT_NE(thread, nullptr);
  EXPECT_EQ(::WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
  ::CloseHandle(thread);
}

TEST(ConsoleEvents, CtrlCAndCtrlBreakArriveAsSigintInOrderAndTheProcessRunsOn) {
  const int fd = platform::CatchTerminationSignals();
  ASSERT_GE(fd, 0);
  EXPECT_EQ(platform::CatchTerminationSignals(), fd);
  EXPECT_EQ(platform::TakeTerminationSignal(), 0);
  SendConsoleEvent(CTRL_C_EVENT);
  SendConsoleEvent(CTRL_BREAK_EVENT);
  EXPECT_EQ(platform::TakeTerminationSignal(), SIGINT);
  EXPECT_EQ(platform::TakeTerminationSignal(), SIGINT);
  EXPECT_EQ(platform::TakeTerminationSignal(), 0);

  // From another thread while the loop waits: the loop wakes up.
  std::thread sender([] { SendConsoleEvent(CTRL_C_EVENT); });
  EXPECT_EQ(platform::WaitForTerminationSignal(60s), SIGINT);
  sender.join();
  EXPECT_EQ(platform::WaitForTerminationSignal(1ms), 0);
  platform::ReleaseTerminationSignals();
}

// Released, Ctrl+C ends the process again, with the fatal line and the status of Ctrl+C.
TEST(ConsoleEventsDeathTest, ReleasedCtrlCEndsTheProcessWithItsLine) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        platform::InstallFaultHandlers();
        platform::CatchTerminationSignals();
        platform::ReleaseTerminationSignals();
        SendConsoleEvent(CTRL_C_EVENT);
        ::Sleep(10000);
      },
      ::testing::ExitedWithCode(static_cast<int>(STATUS_CONTROL_C_EXIT)), "fatal signal SIGINT \\(Interrupt\\)");
}

}  // namespace
