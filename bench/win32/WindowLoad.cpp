// Drives kelvara.exe for window-load.py, which measures what the Win32 main window costs during a
// normal run. kelvara.exe is started with its drives in a temporary folder and Start pressed;
// once every score field shows a pass, "sampling" is printed, and after the sample the processor
// time of the window's thread (which serves every worker's report) over it, as
// {"seconds": S, "window_cpu_s": W}. The script takes the process's whole time from the system
// around the two lines (wine gives another process's total as 0). Then Stop, and the window is
// closed.
//
//   wine bench_win32_window_load.exe KELVARA_EXE [SECONDS]     (under an X server)

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "support/ChildProcess.h"
#include "support/TempDir.h"
#include "WindowDriver.h"

namespace {

using namespace std::chrono_literals;

// User and kernel time of a thread.
double ThreadSeconds(HANDLE thread) {
  FILETIME created, ended, kernel, user;
  if (!::GetThreadTimes(thread, &created, &ended, &kernel, &user)) return 0;
  const auto seconds = [](const FILETIME& time) {
    return double(ULARGE_INTEGER{{time.dwLowDateTime, time.dwHighDateTime}}.QuadPart) / 1e7;
  };
  return seconds(kernel) + seconds(user);
}

int Fail(const char* what) {
  std::fprintf(stderr, "bench_win32_window_load: %s\n", what);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Fail("usage: bench_win32_window_load KELVARA_EXE [SECONDS]");
  const int seconds = argc > 2 ? std::atoi(argv[2]) : 30;
  const TempDir folder;
  ChildCommand command(argv[1]);
  command.SetVariable("KELVARA_DRIVES", AimDrivesAt(folder));
  ChildProcess program(command);
  WindowDriver window;
  if (!window.FindWindowOf(DWORD(program.Pid()), 120s)) return Fail("no main window");
  const HANDLE thread =
      ::OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, ::GetWindowThreadProcessId(window.Window(), nullptr));
  if (!thread) return Fail("cannot open the window's thread");

  if (!window.Press("FlatSpeedButton1") || !WaitFor([&] { return window.AllScoresShown(); }, 180s))
    return Fail("the run showed no scores");
  const double start = ThreadSeconds(thread);
  std::printf("sampling\n");
  (void)std::fflush(stdout);
  ::Sleep(DWORD(seconds) * 1000);  // the sample
  std::printf("{\"seconds\": %d, \"window_cpu_s\": %.3f}\n", seconds, ThreadSeconds(thread) - start);
  (void)std::fflush(stdout);

  (void)window.Press("FlatSpeedButton2");
  (void)WaitFor([&] { return window.Enabled("FlatSpeedButton1"); }, 180s);
  (void)::PostMessageW(window.Window(), WM_CLOSE, 0, 0);
  return program.Finish(120s).exitCode;
}
