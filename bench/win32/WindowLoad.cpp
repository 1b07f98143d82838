// What the Win32 main window costs during a normal run, measured from outside as a user's run:
// kelvara.exe is started with its drives in a temporary folder, Start is pressed, and once every
// score field shows a pass the processor time of the window's thread (which serves every
// worker's report) is set against that of the process's other threads (the workers' passes) over
// the sample (window_pct_of_work, as bench_window_load gives it for the Qt window). Then Stop,
// and the window is closed.
//
//   wine bench_win32_window_load.exe KELVARA_EXE [SECONDS]     (under an X server: wine needs one)

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/ChildProcess.h"
#include "support/TempDir.h"
#include "WindowDriver.h"

namespace {

using namespace std::chrono_literals;

double Seconds(const FILETIME& time) {
  return double(ULARGE_INTEGER{{time.dwLowDateTime, time.dwHighDateTime}}.QuadPart) / 1e7;
}

// User and kernel time of a thread or a process.
double ThreadSeconds(HANDLE thread) {
  FILETIME created, ended, kernel, user;
  return ::GetThreadTimes(thread, &created, &ended, &kernel, &user) ? Seconds(kernel) + Seconds(user) : 0;
}
double ProcessSeconds(HANDLE process) {
  FILETIME created, ended, kernel, user;
  return ::GetProcessTimes(process, &created, &ended, &kernel, &user) ? Seconds(kernel) + Seconds(user) : 0;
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
  const HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(program.Pid()));
  const HANDLE thread =
      ::OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, ::GetWindowThreadProcessId(window.Window(), nullptr));
  if (!process || !thread) return Fail("cannot open the program's process or window thread");

  if (!window.Press("FlatSpeedButton1") || !WaitFor([&] { return window.AllScoresShown(); }, 180s))
    return Fail("the run showed no scores");
  const double windowStart = ThreadSeconds(thread), processStart = ProcessSeconds(process);
  ::Sleep(DWORD(seconds) * 1000);  // the sample
  const double windowCpu = ThreadSeconds(thread) - windowStart;
  const double workCpu = ProcessSeconds(process) - processStart - windowCpu;
  std::printf("{\"seconds\": %d, \"window_cpu_s\": %.3f, \"work_cpu_s\": %.3f, \"window_pct_of_work\": %.2f}\n",
              seconds, windowCpu, workCpu, workCpu > 0 ? 100 * windowCpu / workCpu : 0.0);

  (void)window.Press("FlatSpeedButton2");
  (void)WaitFor([&] { return window.Enabled("FlatSpeedButton1"); }, 180s);
  (void)::PostMessageW(window.Window(), WM_CLOSE, 0, 0);
  return program.Finish(120s).exitCode;
}
