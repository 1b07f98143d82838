#pragma once
// Running helper programs of the desktop, and work in a child process.

#include <string>
#include <vector>

namespace platform {

// This process's id.
int CurrentProcessId();
// Whether a process with this id exists now (one of another user included).
bool ProcessRunning(int pid);

// Runs program (looked up in PATH) with args and waits for it; false when it is not installed
// or did not succeed. Its output is discarded.
bool RunIfInstalled(const std::string& program, const std::vector<std::string>& args);

// How a child process ended: what it wrote to stderr, and its exit status or ending signal.
struct ChildEnd {
  std::string errorOutput;
  int exitCode = -1;    // when it exited
  int signal = 0;       // when a signal ended it
  bool timedOut = false;  // it ran past the time-out and was killed (SIGKILL)
};

// Whether path is a program file this process may run.
bool ProgramFileRunnable(const std::string& path);

// Runs the program file at path with args (its environment this process's), its standard input
// and output on /dev/null, and waits for it to end, at most timeoutMs (then it is killed): what
// it wrote to standard error and its exit status or signal. Throws std::system_error when it
// cannot be started.
ChildEnd RunProgram(const std::string& path, const std::vector<std::string>& args, int timeoutMs);

// Runs body(context) in a forked child process whose stderr is collected, and waits at most
// timeoutMs for it to end. For work that ends its process by design (an abort): the caller's
// process goes on. The child leaves with _exit(0) when body returns. Throws std::system_error when
// no child can be made, and always on Windows, which has no fork (ENOSYS).
ChildEnd RunInChild(void (*body)(void*), void* context, int timeoutMs);

}  // namespace platform
