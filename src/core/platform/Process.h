#pragma once
// Running helper programs of the desktop, and work in a child process.

#include <chrono>
#include <cstdint>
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

// ---- A supervised copy of this program ----
// A program whose verdict must come whatever its workers do runs them in a copy of itself and
// watches the copy: a fault that no handler of the copy can take (one in a thread that the C
// library is still making, with its signals blocked), or a copy that stops showing life, is then
// still seen and told by the first process.
struct SupervisedCopy {
  int id = 0;                    // its process id
  std::intptr_t process = 0;     // its process handle (Windows)
  std::intptr_t lifeEnd = -1;    // the read end of its signs of life
};

// How a supervised copy ended.
struct CopyEnd {
  std::int64_t exitCode = -1;  // when it exited (on Windows also the code of an exception that ended it)
  int signal = 0;              // when a signal ended it (Linux)
  bool silent = false;         // it showed no life for the silence limit and was killed
  bool endGuard = false;       // its own end guard ended it (see StartEndGuard)
};

// Starts this program again with its arguments (argument 0 included), its standard input, output
// and error and its environment this process's, marked as a supervised copy. Throws
// std::system_error when it cannot be started.
SupervisedCopy StartSupervisedCopy(const std::vector<std::string>& arguments);

// Waits for the copy to end. Meanwhile termination requests sent to this process alone (kill,
// systemd) are passed on to the copy, while those of the terminal, which the copy gets itself,
// are not; once the copy has shown life (ShowLifeToSupervisor), a silence of silenceLimit (this
// process's own sleep, a stopped terminal job, not counted) kills it.
CopyEnd WaitForSupervisedCopy(const SupervisedCopy& copy, std::chrono::milliseconds silenceLimit);

// In the copy, before anything else: true when this process is a supervised copy. It then takes
// its mark out of the environment (the programs it starts are no copies) and ends when its
// supervisor ends (Linux).
bool BecomeSupervisedCopy();

// In a supervised copy: tells the supervisor that the program is alive, at most once a second
// (more often costs nothing); nothing elsewhere. Takes no lock and allocates nothing.
void ShowLifeToSupervisor();

// In a supervised copy: tells the supervisor that the end guard ends the copy now. Async-signal-safe.
void TellSupervisorTheEndGuardEnds();

// The end of a copy that did not exit on its own terms, for the user: "signal SIGSEGV
// (Segmentation fault)", "exception 0xC0000005 (access violation)", "exit status 3".
std::string CopyEndText(const CopyEnd& end);

// Whether the copy was ended from outside rather than by what it ran: on Linux by SIGKILL, which
// the kernel's out-of-memory killer sends, or a request to end that it never took; never on
// Windows, where an end from outside cannot be told from the copy's own.
bool CopyEndedFromOutside(const CopyEnd& end);

}  // namespace platform
