#pragma once
// Running helper programs of the desktop, and work in a child process.

#include <string>
#include <vector>

namespace platform {

// This process's id.
int CurrentProcessId();
// Whether a process with this id exists now (one of another user included).
bool ProcessRunning(int pid);
// When the process with this id that runs now started, as a text that no other process with the
// same id shares, before or after it (on Linux the boot's id and the start time since boot, on
// Windows the creation time); empty when no process has the id or its start cannot be read.
std::string ProcessStartMark(int pid);

// Runs program (looked up in PATH) with args and waits for it; false when it is not installed
// or did not succeed. Its output is discarded.
bool RunIfInstalled(const std::string& program, const std::vector<std::string>& args);

// How a child process ended: what it wrote to stderr, and its exit status or ending signal.
struct ChildEnd {
  std::string errorOutput;  // its line ends "\n" on every system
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

// Work that ends its process by design (an abort) runs in a child process of this program, so
// that the caller's process goes on. The work is a function registered under a name by a static
// ChildBody of the code that uses it, and takes one text argument. On Linux a forked child runs
// it; Windows has no fork, so there the program is started again with the name and argument in
// its environment, and RunChildBodyIfAsked, which the main of such a program calls first, runs
// the body in that new process and ends it.
using ChildBodyFunction = void (*)(const std::string& argument);
class ChildBody {
 public:
  ChildBody(const char* name, ChildBodyFunction body);
};

// Runs the body registered under name with argument in a child process whose stderr is
// collected, and waits at most timeoutMs for it to end. The child leaves with exit status 0 when
// the body returns. Throws std::system_error when no child can be made or no body has the name.
ChildEnd RunInChild(const char* name, const std::string& argument, int timeoutMs);

// At the start of main: in a child started by RunInChild (Windows), runs its body and ends the
// process; otherwise returns at once.
void RunChildBodyIfAsked();

}  // namespace platform
