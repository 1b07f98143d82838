#pragma once
// A program that a test starts as a child process: its arguments, an environment derived from
// this process's, an optional working folder, standard input and soft resource limits. Its
// standard output and error are read through pipes while the test waits, both at once, so that
// neither pipe fills and stalls the child. The system's own calls (linux/: posix_spawn and poll;
// windows/: CreateProcessW and a reading thread per pipe), so that the test programs of the core
// and the command-line tools link no Qt. Resource limits and signals are POSIX alone.

#ifndef _WIN32
#include <sys/resource.h>
#endif
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// What to start, and how its surroundings differ from this process's.
struct ChildCommand {
  explicit ChildCommand(std::string program, std::vector<std::string> arguments = {})
      : program(std::move(program)), arguments(std::move(arguments)) {}

  std::string program;  // a path, or a name looked up in PATH
  std::vector<std::string> arguments;
  // Changes to the inherited environment: a value sets the variable, nullopt removes it.
  std::map<std::string, std::optional<std::string>> environment;
  std::filesystem::path workingFolder;  // empty: this process's
  std::string input;                    // written to standard input, which is closed after it
#ifndef _WIN32
  // Soft limits the child starts with, as (resource, value): {RLIMIT_STACK, 8 << 20}.
  std::vector<std::pair<int, rlim_t>> softLimits;
  // Above 0: standard error is a pseudo-terminal of that many columns instead of a pipe, read
  // as the pipe is (the terminal turns each line end into "\r\n").
  unsigned short errTerminalColumns = 0;
#endif

  void SetVariable(const std::string& name, const std::string& value) { environment[name] = value; }
  void RemoveVariable(const std::string& name) { environment[name] = std::nullopt; }
};

// How a child ended.
struct ChildEnd {
  bool timedOut = false;  // still running when its time was up, so killed
  int exitCode = -1;      // the status it exited with; -1 when a signal ended it
  int signal = 0;         // the signal that ended it; 0 when it exited (always, on Windows)
  bool Exited() const { return signal == 0; }
};
std::ostream& operator<<(std::ostream& out, const ChildEnd& end);

class ChildProcess {
 public:
  using Duration = std::chrono::milliseconds;
  enum class Stream { Out, Err };

  // Starts the command; throws std::system_error when it cannot be started.
  explicit ChildProcess(const ChildCommand& command);
  // A child still running is killed and reaped: a failed test never leaves one behind.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t Pid() const { return pid_; }
#ifndef _WIN32
  // Sends signal to the child; false once it has ended (its id may then belong to another).
  bool Signal(int signal);
#endif

  // Reads until the stream's unread output contains text; false when the child ended or the
  // timeout passed first.
  bool WaitForText(Stream stream, std::string_view text, Duration timeout);
  // Reads until the stream has stayed silent for quiet, or the child has ended.
  void ReadUntilQuiet(Stream stream, Duration quiet);
  // Reads until the child ends; false when it still runs after timeout (it is left running).
  bool WaitForEnd(Duration timeout);
  // As WaitForEnd, but a child still running after timeout is killed; returns how it ended.
  ChildEnd Finish(Duration timeout);
  // How the child ended, once it has.
  const std::optional<ChildEnd>& End() const { return end_; }

  // The output read so far and not taken yet; taking it empties it.
  const std::string& Unread(Stream stream) const { return stream == Stream::Out ? out_.text : err_.text; }
  std::string TakeOut() { return std::exchange(out_.text, {}); }
  std::string TakeErr() { return std::exchange(err_.text, {}); }

 private:
  using Clock = std::chrono::steady_clock;

  // Moves bytes between the pipes and the buffers until done() holds, the child has ended, or
  // the deadline passes; returns done().
  bool Pump(Clock::time_point deadline, const std::function<bool()>& done);
  // Ends a child that still runs and notes its end.
  void Kill();

#ifdef _WIN32
  struct Pipe {
    void* handle = nullptr;  // this process's end of the pipe
    std::string text;
  };
  struct Readers;  // the threads that read and write the pipes, and what they have read
  bool Reap(unsigned long timeoutMs);

  void* process_ = nullptr;  // the child's handle
  Pipe out_;
  Pipe err_;
  std::unique_ptr<Readers> readers_;
#else
  struct Pipe {
    int fd = -1;
    std::string text;
  };

  bool ReadAvailable(Pipe& pipe);
  void WriteInput();
  void CloseInput();
  bool Reap(bool block);

  int pidFd_ = -1;  // readable once the child ends; -1 where the kernel has no pidfd
  int inFd_ = -1;
  std::string input_;
  std::size_t written_ = 0;
  Pipe out_;
  Pipe err_;
#endif
  pid_t pid_ = -1;
  std::optional<ChildEnd> end_;
};
