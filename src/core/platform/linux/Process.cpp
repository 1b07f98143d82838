#include "core/platform/Process.h"

#include "core/platform/Files.h"
#include "core/platform/common/ChildBodies.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <csignal>
#include <optional>
#include <sstream>
#include <system_error>

#include <poll.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform {

using namespace common;

int CurrentProcessId() { return int(::getpid()); }

bool ProcessRunning(int pid) { return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM); }

std::string ProcessStartMark(int pid) {
  if (pid <= 0) return {};
  try {
    // Field 22 of stat, counted after the name's closing parenthesis (the name may hold blanks).
    const std::string stat = ReadWholeFile("/proc/" + std::to_string(pid) + "/stat");
    std::istringstream fields(stat.substr(stat.rfind(')') + 1));
    std::string field;
    for (int number = 3; number <= 22 && fields >> field; ++number) {}
    std::string boot = ReadWholeFile("/proc/sys/kernel/random/boot_id");
    boot.erase(boot.find_last_not_of('\n') + 1);
    return fields ? boot + "/" + field : std::string();
  } catch (const FileError&) {
    return {};
  }
}

namespace {

// program and args as a spawned program's argv, ending in nullptr; valid while both live.
std::vector<char*> ArgumentVector(const std::string& program, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  return argv;
}

// Waits for child to end; its status as waitpid gives it, none when it cannot be had.
std::optional<int> WaitForChild(pid_t child) {
  int status = 0;
  while (waitpid(child, &status, 0) < 0)
    if (errno != EINTR) return std::nullopt;
  return status;
}

void RecordEnd(std::optional<int> status, ChildEnd& end) {
  if (status && WIFEXITED(*status)) end.exitCode = WEXITSTATUS(*status);
  if (status && WIFSIGNALED(*status)) end.signal = WTERMSIG(*status);
}

// Starts the program at path with argv, standard input and output on /dev/null and standard
// error on errorEnd; 0 or the error number of the failure. The program gets every signal with
// its default action and none blocked, whatever this process ignores or blocks.
int SpawnWithErrorsTo(const std::string& path, const std::vector<char*>& argv, int errorEnd, pid_t& child) {
  posix_spawn_file_actions_t actions;
  if (const int failed = posix_spawn_file_actions_init(&actions)) return failed;
  (void)posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  (void)posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  (void)posix_spawn_file_actions_adddup2(&actions, errorEnd, STDERR_FILENO);
  posix_spawnattr_t attributes;
  int spawned = posix_spawnattr_init(&attributes);
  if (spawned == 0) {
    sigset_t none, all;
    (void)sigemptyset(&none);
    (void)sigfillset(&all);
    (void)posix_spawnattr_setsigmask(&attributes, &none);
    (void)posix_spawnattr_setsigdefault(&attributes, &all);
    (void)posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    spawned = posix_spawn(&child, path.c_str(), &actions, &attributes, argv.data(), environ);
    (void)posix_spawnattr_destroy(&attributes);
  }
  (void)posix_spawn_file_actions_destroy(&actions);
  return spawned;
}

// Collects what the child writes to the pipe's read end until it closes its end, or kills it
// once timeoutMs have passed; then closes the read end, waits for the child and records its end.
ChildEnd CollectUntilEnd(pid_t child, int readEnd, int timeoutMs) {
  ChildEnd end;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      (void)kill(child, SIGKILL);
      end.timedOut = true;
      break;
    }
    pollfd ready{readEnd, POLLIN, 0};
    if (poll(&ready, 1, int(left.count())) <= 0) continue;
    char buffer[4096];
    const ssize_t got = read(readEnd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;  // the child (and any thread of it) closed its end: it has ended
    end.errorOutput.append(buffer, std::size_t(got));
  }
  (void)close(readEnd);
  RecordEnd(WaitForChild(child), end);
  return end;
}

}  // namespace

bool RunIfInstalled(const std::string& program, const std::vector<std::string>& args) {
  std::vector<char*> argv = ArgumentVector(program, args);

  // Without the redirections the helper merely writes on the program's own terminal.
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return false;
  (void)posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  (void)posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  const int spawned = posix_spawnp(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
  (void)posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return false;

  const std::optional<int> status = WaitForChild(child);
  return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
}

bool ProgramFileRunnable(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

ChildEnd RunProgram(const std::string& path, const std::vector<std::string>& args, int timeoutMs) {
  const std::vector<char*> argv = ArgumentVector(path, args);
  int pipeEnds[2];
  if (pipe2(pipeEnds, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "pipe");
  pid_t child = 0;
  const int spawned = SpawnWithErrorsTo(path, argv, pipeEnds[1], child);
  (void)close(pipeEnds[1]);  // the program's copy alone keeps the pipe open
  if (spawned != 0) {
    (void)close(pipeEnds[0]);
    throw std::system_error(spawned, std::generic_category(), path);
  }
  return CollectUntilEnd(child, pipeEnds[0], timeoutMs);
}

}  // namespace platform

namespace platform {

ChildEnd RunInChild(const char* name, const std::string& argument, int timeoutMs) {
  const ChildBodyFunction body = common::Named(name);
  int pipeEnds[2];
  if (pipe2(pipeEnds, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "pipe");
  const pid_t child = fork();
  if (child < 0) {
    const int error = errno;
    (void)close(pipeEnds[0]);
    (void)close(pipeEnds[1]);
    throw std::system_error(error, std::generic_category(), "fork");
  }
  if (child == 0) {
    (void)dup2(pipeEnds[1], STDERR_FILENO);
    body(argument);
    _exit(0);
  }
  (void)close(pipeEnds[1]);
  return CollectUntilEnd(child, pipeEnds[0], timeoutMs);
}

// A fork runs the body: nothing to do at the start of main.
void RunChildBodyIfAsked() {}

}  // namespace platform

// ---- A supervised copy ------------------------------------------------------------------------

namespace platform {

namespace {

// The copy's mark in its environment: the descriptor of its signs of life's write end.
constexpr const char* kSupervisedVariable = "KELVARA_SUPERVISED_LIFE";
std::atomic<int> lifeDescriptor{-1};
// What the copy writes there: a sign of life, and the end guard's last word.
constexpr char kLifeSign = 'L', kEndGuardSign = 'E';
std::atomic<std::int64_t> lastLifeShown{0};
std::atomic<pid_t> supervisedCopy{0};

std::int64_t SteadyMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// A request to end sent to the supervisor alone (kill, systemd) goes on to the copy; one of the
// terminal (Ctrl-C, a hang-up) reached the copy too, since both are in its process group.
void PassOnToCopy(int signal, siginfo_t* info, void*) {
  const pid_t copy = supervisedCopy.load();
  if (copy > 0 && info->si_code <= 0) (void)::kill(copy, signal);
}

void PassRequestsToEnd() {
  struct sigaction action {};
  action.sa_sigaction = PassOnToCopy;
  action.sa_flags = SA_SIGINFO | SA_RESTART;
  (void)sigemptyset(&action.sa_mask);
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) (void)sigaction(signal, &action, nullptr);
}

// This process's environment with the copy's mark set to value.
std::vector<std::string> EnvironmentMarked(const std::string& value) {
  std::vector<std::string> marked;
  const std::string prefix = std::string(kSupervisedVariable) + "=";
  for (char** entry = environ; *entry; ++entry)
    if (std::string_view(*entry).substr(0, prefix.size()) != prefix) marked.emplace_back(*entry);
  marked.push_back(prefix + value);
  return marked;
}

// Reads what the copy sent; false once its end is closed (the copy is gone).
bool TakeLife(int readEnd, bool& showedLife, CopyEnd& end) {
  char buffer[64];
  for (;;) {
    const ssize_t got = ::read(readEnd, buffer, sizeof buffer);
    if (got > 0) {
      showedLife = true;
      end.endGuard = end.endGuard || std::memchr(buffer, kEndGuardSign, std::size_t(got)) != nullptr;
      continue;
    }
    return got < 0 && (errno == EAGAIN || errno == EINTR);
  }
}

}  // namespace

SupervisedCopy StartSupervisedCopy(const std::vector<std::string>& arguments) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) throw std::system_error(errno, std::generic_category(), "pipe");
  (void)::fcntl(ends[1], F_SETFD, 0);  // the copy inherits the write end, and it alone
  std::vector<std::string> environment = EnvironmentMarked(std::to_string(ends[1]));
  std::vector<char*> environmentPointers;
  for (std::string& entry : environment) environmentPointers.push_back(entry.data());
  environmentPointers.push_back(nullptr);
  const std::string program = arguments.empty() ? std::string("kvstress") : arguments.front();
  const std::vector<std::string> rest(arguments.begin() + (arguments.empty() ? 0 : 1), arguments.end());
  const std::vector<char*> argv = ArgumentVector(program, rest);
  pid_t child = 0;
  const int spawned = ::posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, argv.data(), environmentPointers.data());
  (void)::close(ends[1]);
  if (spawned != 0) {
    (void)::close(ends[0]);
    throw std::system_error(spawned, std::generic_category(), "cannot start the test process");
  }
  supervisedCopy = child;
  PassRequestsToEnd();
  return {int(child), 0, ends[0]};
}

CopyEnd WaitForSupervisedCopy(const SupervisedCopy& copy, std::chrono::milliseconds silenceLimit) {
  const int readEnd = int(copy.lifeEnd);
  const pid_t child = pid_t(copy.id);
  bool lifeOpen = true, everAlive = false;
  std::int64_t lastLife = SteadyMilliseconds(), lastLook = lastLife;
  CopyEnd end;
  for (;;) {
    int status = 0;
    const pid_t ended = ::waitpid(child, &status, WNOHANG);
    if (ended == child) {
      if (WIFEXITED(status)) end.exitCode = WEXITSTATUS(status);
      if (WIFSIGNALED(status)) end.signal = WTERMSIG(status);
      break;
    }
    if (ended < 0 && errno != EINTR) break;  // not a child of this process: nothing to wait for
    pollfd life{readEnd, POLLIN, 0};
    if (lifeOpen) (void)::poll(&life, 1, 500);
    else (void)::usleep(100 * 1000);
    bool showed = false;
    if (lifeOpen) lifeOpen = TakeLife(readEnd, showed, end);
    const std::int64_t now = SteadyMilliseconds();
    // A look that comes late means this process itself was held (a stopped job, a suspended
    // machine): the copy was held too, and its silence then does not count.
    if (showed || now - lastLook > 2000) lastLife = now;
    everAlive = everAlive || showed;
    lastLook = now;
    if (everAlive && now - lastLife > silenceLimit.count()) {
      (void)::kill(child, SIGKILL);
      (void)WaitForChild(child);
      end.silent = true;
      break;
    }
  }
  supervisedCopy = 0;
  (void)::close(readEnd);
  return end;
}

bool BecomeSupervisedCopy() {
  const char* mark = std::getenv(kSupervisedVariable);
  if (mark == nullptr) return false;
  const int descriptor = std::atoi(mark);
  (void)::unsetenv(kSupervisedVariable);
  if (descriptor <= 2 || ::fcntl(descriptor, F_SETFD, FD_CLOEXEC) != 0) return false;
  (void)::fcntl(descriptor, F_SETFL, O_NONBLOCK);
  lifeDescriptor = descriptor;
  (void)::prctl(PR_SET_PDEATHSIG, SIGTERM);
  return true;
}

void ShowLifeToSupervisor() {
  const int descriptor = lifeDescriptor.load();
  if (descriptor < 0) return;
  const std::int64_t now = SteadyMilliseconds();
  std::int64_t last = lastLifeShown.load();
  if (now - last < 1000 || !lastLifeShown.compare_exchange_strong(last, now)) return;
  (void)!::write(descriptor, &kLifeSign, 1);  // a full pipe means the supervisor has plenty already
}

void TellSupervisorTheEndGuardEnds() {
  const int descriptor = lifeDescriptor.load();
  if (descriptor >= 0) (void)!::write(descriptor, &kEndGuardSign, 1);
}

std::string CopyEndText(const CopyEnd& end) {
  if (end.signal != 0) {
    const char* name = ::sigabbrev_np(end.signal);
    return "signal " + (name ? "SIG" + std::string(name) : std::to_string(end.signal)) + " (" +
           ::strsignal(end.signal) + ")";
  }
  return "exit status " + std::to_string(end.exitCode);
}

bool CopyEndedFromOutside(const CopyEnd& end) {
  for (int signal : {SIGKILL, SIGTERM, SIGINT, SIGHUP, SIGQUIT})
    if (end.signal == signal) return true;
  return false;
}

}  // namespace platform
