#include "support/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <system_error>

extern char** environ;

namespace {

constexpr std::size_t kChunk = 64 * 1024;

[[noreturn]] void Fail(int error, const std::string& what) {
  throw std::system_error(error, std::generic_category(), what);
}

void Close(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Both ends close on exec; the child gets its end (write) through a dup2 of the spawn. A pipe,
// or, given terminalColumns, a pseudo-terminal of that many columns that this process reads from
// its other end (read).
struct PipeEnds {
  explicit PipeEnds(unsigned short terminalColumns = 0) {
    if (terminalColumns == 0) {
      if (::pipe2(fds.data(), O_CLOEXEC) != 0) Fail(errno, "pipe2");
      return;
    }
    winsize size{};
    size.ws_row = 24;
    size.ws_col = terminalColumns;
    if (::openpty(&fds[0], &fds[1], nullptr, nullptr, &size) != 0) Fail(errno, "openpty");
    for (const int fd : fds) (void)::fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  ~PipeEnds() {
    Close(fds[0]);
    Close(fds[1]);
  }
  int& read() { return fds[0]; }
  int& write() { return fds[1]; }
  std::array<int, 2> fds{-1, -1};
};

// The surroundings of the spawn; their destructors undo them whatever happens.
struct SpawnActions {
  SpawnActions() { ::posix_spawn_file_actions_init(&actions); }
  ~SpawnActions() { ::posix_spawn_file_actions_destroy(&actions); }
  posix_spawn_file_actions_t actions;
};

// The child starts with no signal blocked and every signal at its default action, whatever
// this process (or the one that started it, a shell ignoring SIGINT say) set.
struct SpawnAttributes {
  SpawnAttributes() {
    ::posix_spawnattr_init(&attributes);
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    ::posix_spawnattr_setsigmask(&attributes, &none);
    ::posix_spawnattr_setsigdefault(&attributes, &all);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  ~SpawnAttributes() { ::posix_spawnattr_destroy(&attributes); }
  posix_spawnattr_t attributes;
};

// posix_spawn has no hook in the child, and a limit read at start-up (the stack's) cannot be
// changed once the child runs: the limits are set in this process for the moment of the spawn,
// which the child inherits.
class ScopedSoftLimits {
 public:
  explicit ScopedSoftLimits(const std::vector<std::pair<int, rlim_t>>& limits) {
    for (const auto& [resource, value] : limits) {
      rlimit before{};
      if (::getrlimit(resource, &before) != 0) Fail(errno, "getrlimit");
      rlimit changed = before;
      changed.rlim_cur = value;
      if (::setrlimit(resource, &changed) != 0) Fail(errno, "setrlimit " + std::to_string(value));
      before_.emplace_back(resource, before);
    }
  }
  ~ScopedSoftLimits() {
    for (auto it = before_.rbegin(); it != before_.rend(); ++it) (void)::setrlimit(it->first, &it->second);
  }
  ScopedSoftLimits(const ScopedSoftLimits&) = delete;
  ScopedSoftLimits& operator=(const ScopedSoftLimits&) = delete;

 private:
  std::vector<std::pair<int, rlimit>> before_;
};

std::vector<std::string> ChildEnvironment(const ChildCommand& command) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry; ++entry) {
    const std::string_view text(*entry);
    if (!command.environment.count(std::string(text.substr(0, text.find('='))))) entries.emplace_back(text);
  }
  for (const auto& [name, value] : command.environment)
    if (value) entries.push_back(name + "=" + *value);
  return entries;
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Cannot fail on a pipe this process has just made; nothing may throw once the child runs.
void MakeNonBlocking(int fd) { (void)::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

int OpenPidFd(pid_t pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
  (void)pid;
  return -1;
#endif
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const ChildEnd& end) {
  if (end.Exited()) out << "exited with status " << end.exitCode;
  else out << "ended by signal " << end.signal << " (" << ::strsignal(end.signal) << ")";
  if (end.timedOut) out << " after its time was up";
  return out;
}

ChildProcess::ChildProcess(const ChildCommand& command) : input_(command.input) {
  PipeEnds in;
  PipeEnds out;
  PipeEnds err(command.errTerminalColumns);
  SpawnActions spawn;
  ::posix_spawn_file_actions_adddup2(&spawn.actions, in.read(), STDIN_FILENO);
  ::posix_spawn_file_actions_adddup2(&spawn.actions, out.write(), STDOUT_FILENO);
  ::posix_spawn_file_actions_adddup2(&spawn.actions, err.write(), STDERR_FILENO);
  if (!command.workingFolder.empty())
    ::posix_spawn_file_actions_addchdir_np(&spawn.actions, command.workingFolder.c_str());
  SpawnAttributes attributes;

  std::vector<std::string> arguments{command.program};
  arguments.insert(arguments.end(), command.arguments.begin(), command.arguments.end());
  std::vector<std::string> environment = ChildEnvironment(command);
  const std::vector<char*> argv = Pointers(arguments);
  const std::vector<char*> envp = Pointers(environment);
  int error = 0;
  {
    const ScopedSoftLimits limits(command.softLimits);
    error = ::posix_spawnp(&pid_, command.program.c_str(), &spawn.actions, &attributes.attributes, argv.data(),
                           envp.data());
  }
  if (error != 0) Fail(error, "cannot start " + command.program);

  pidFd_ = OpenPidFd(pid_);
  std::swap(inFd_, in.write());
  std::swap(out_.fd, out.read());
  std::swap(err_.fd, err.read());
  for (const int fd : {inFd_, out_.fd, err_.fd}) MakeNonBlocking(fd);
  if (input_.empty()) CloseInput();
}

ChildProcess::~ChildProcess() {
  Kill();
  CloseInput();
  Close(out_.fd);
  Close(err_.fd);
}

bool ChildProcess::Signal(int signal) { return !end_ && ::kill(pid_, signal) == 0; }

void ChildProcess::Kill() {
  if (end_) return;
  ::kill(pid_, SIGKILL);
  Reap(true);
}

bool ChildProcess::Pump(Clock::time_point deadline, const std::function<bool()>& done) {
  for (;;) {
    if (done()) return true;
    if (end_) return false;
    if (Reap(false)) continue;
    const auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) return false;

    std::vector<pollfd> fds;
    for (const int fd : {out_.fd, err_.fd})
      if (fd >= 0) fds.push_back({fd, POLLIN, 0});
    if (inFd_ >= 0) fds.push_back({inFd_, POLLOUT, 0});
    if (pidFd_ >= 0) fds.push_back({pidFd_, POLLIN, 0});
    auto wait = std::chrono::ceil<std::chrono::milliseconds>(left);
    // Without a pidfd nothing wakes the poll when the child ends: look again every 10 ms.
    if (pidFd_ < 0) wait = std::min(wait, std::chrono::milliseconds(10));
    if (::poll(fds.data(), fds.size(), static_cast<int>(wait.count())) < 0 && errno != EINTR)
      Fail(errno, "poll");
    for (const pollfd& ready : fds) {
      if (ready.revents == 0) continue;
      if (ready.fd == out_.fd) ReadAvailable(out_);
      else if (ready.fd == err_.fd) ReadAvailable(err_);
      else if (ready.fd == inFd_) WriteInput();
    }
  }
}

// One read per call while the child runs, so that a fast writer on one pipe cannot starve the
// other or the deadline.
// True when bytes came.
bool ChildProcess::ReadAvailable(Pipe& pipe) {
  if (pipe.fd < 0) return false;
  char buffer[kChunk];
  ssize_t got = 0;
  do got = ::read(pipe.fd, buffer, sizeof buffer);
  while (got < 0 && errno == EINTR);
  if (got > 0) pipe.text.append(buffer, static_cast<std::size_t>(got));
  else if (got == 0 || errno != EAGAIN) Close(pipe.fd);
  return got > 0;
}

// A child that ends or closes its standard input before reading all of it makes the write fail
// with EPIPE, and raise SIGPIPE, which would end this process: the signal is blocked for the
// write and a pending one taken away.
void ChildProcess::WriteInput() {
  sigset_t pipeSignal;
  sigset_t before;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  ::pthread_sigmask(SIG_BLOCK, &pipeSignal, &before);
  const ssize_t wrote = ::write(inFd_, input_.data() + written_, input_.size() - written_);
  const int error = errno;
  if (wrote < 0 && error == EPIPE) {
    const timespec now{};
    (void)::sigtimedwait(&pipeSignal, nullptr, &now);
  }
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  if (wrote > 0) written_ += static_cast<std::size_t>(wrote);
  if (written_ == input_.size() || (wrote < 0 && error != EINTR && error != EAGAIN)) CloseInput();
}

void ChildProcess::CloseInput() { Close(inFd_); }

// Notes the end of a child that has ended (waiting for it when block), and drains what it wrote
// before. True once it has ended.
bool ChildProcess::Reap(bool block) {
  if (end_) return true;
  int status = 0;
  pid_t reaped = 0;
  do reaped = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
  while (reaped < 0 && errno == EINTR);
  if (reaped == 0) return false;
  ChildEnd end;
  if (reaped > 0 && WIFSIGNALED(status)) end.signal = WTERMSIG(status);
  else if (reaped > 0) end.exitCode = WEXITSTATUS(status);
  end_ = end;
  Close(pidFd_);
  CloseInput();
  for (Pipe* pipe : {&out_, &err_})
    while (ReadAvailable(*pipe)) {
    }
  return true;
}
