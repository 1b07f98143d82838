#include "support/ChildProcess.h"

#include <windows.h>

#include <algorithm>
#include <condition_variable>
#include <iomanip>
#include <mutex>
#include <system_error>
#include <thread>

#include "core/platform/windows/ProcessText.h"

namespace {

constexpr DWORD kChunk = 64 * 1024;
// The status a child that Kill ends is given, as a shell reports one ended by SIGKILL.
constexpr UINT kKilledStatus = 137;
// How often Pump looks whether the child has ended: nothing wakes a waiting thread when it does.
constexpr auto kLookAgain = std::chrono::milliseconds(10);

[[noreturn]] void Fail(DWORD error, const std::string& what) {
  throw std::system_error(static_cast<int>(error), std::system_category(), what);
}

void Close(void*& handle) {
  if (handle) ::CloseHandle(handle);
  handle = nullptr;
}

// A pipe whose child's end is inherited and whose end here is not; both closed with the object
// unless taken.
struct PipeEnds {
  explicit PipeEnds(bool childReads) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    if (!::CreatePipe(&read, &write, &inherit, 0)) Fail(::GetLastError(), "CreatePipe");
    child = childReads ? read : write;
    ours = childReads ? write : read;
    ::SetHandleInformation(ours, HANDLE_FLAG_INHERIT, 0);
  }
  ~PipeEnds() {
    Close(child);
    Close(ours);
  }
  void* child = nullptr;
  void* ours = nullptr;
};

}  // namespace

// A thread per pipe reads it until its end (a pipe has no wait with a time-out that poll would
// give), and a thread writes the input: none of them can stall the child or the others.
struct ChildProcess::Readers {
  std::mutex lock;
  std::condition_variable changed;
  std::string out;  // read and not yet handed to the test
  std::string err;
  int open = 2;  // the output pipes not yet at their end
  std::thread outReader;
  std::thread errReader;
  std::thread writer;

  void Read(HANDLE pipe, std::string Readers::*text) {
    std::string buffer(kChunk, '\0');
    DWORD got = 0;
    while (::ReadFile(pipe, buffer.data(), kChunk, &got, nullptr) && got > 0) {
      const std::lock_guard<std::mutex> held(lock);
      (this->*text).append(buffer, 0, got);
      changed.notify_all();
    }
    const std::lock_guard<std::mutex> held(lock);
    --open;
    changed.notify_all();
  }

  // A child that ends or closes its input before reading all of it makes a write fail: the rest
  // is dropped.
  static void Write(HANDLE pipe, std::string input) {
    for (std::size_t written = 0; written < input.size();) {
      DWORD wrote = 0;
      const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(input.size() - written, kChunk));
      if (!::WriteFile(pipe, input.data() + written, piece, &wrote, nullptr)) break;
      written += wrote;
    }
    ::CloseHandle(pipe);
  }
};

std::ostream& operator<<(std::ostream& out, const ChildEnd& end) {
  out << "exited with status " << end.exitCode;
  // An exception that ended the program shows as its code (0xC0000005 for an access violation).
  if (static_cast<unsigned>(end.exitCode) >= 0xC0000000u)
    out << " (0x" << std::hex << static_cast<unsigned>(end.exitCode) << std::dec << ")";
  if (end.timedOut) out << " after its time was up";
  return out;
}

ChildProcess::ChildProcess(const ChildCommand& command) : readers_(std::make_unique<Readers>()) {
  PipeEnds in(true);
  PipeEnds out(false);
  PipeEnds err(false);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in.child;
  startup.hStdOutput = out.child;
  startup.hStdError = err.child;

  std::wstring line = platform::windows::CommandLine(command.program, command.arguments);
  std::wstring environment = platform::windows::EnvironmentWith(command.environment);
  const std::wstring folder = command.workingFolder.wstring();
  PROCESS_INFORMATION started{};
  if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT, environment.data(),
                        folder.empty() ? nullptr : folder.c_str(), &startup, &started))
    Fail(::GetLastError(), "cannot start " + command.program);
  ::CloseHandle(started.hThread);
  process_ = started.hProcess;
  pid_ = static_cast<pid_t>(started.dwProcessId);

  std::swap(out_.handle, out.ours);
  std::swap(err_.handle, err.ours);
  readers_->outReader = std::thread(&Readers::Read, readers_.get(), out_.handle, &Readers::out);
  readers_->errReader = std::thread(&Readers::Read, readers_.get(), err_.handle, &Readers::err);
  readers_->writer = std::thread(&Readers::Write, std::exchange(in.ours, nullptr), command.input);
}

ChildProcess::~ChildProcess() {
  Kill();
  readers_->writer.join();
  Close(out_.handle);
  Close(err_.handle);
  Close(process_);
}

void ChildProcess::Kill() {
  if (end_) return;
  ::TerminateProcess(process_, kKilledStatus);
  Reap(INFINITE);
}

bool ChildProcess::Pump(Clock::time_point deadline, const std::function<bool()>& done) {
  for (;;) {
    {
      const std::lock_guard<std::mutex> held(readers_->lock);
      out_.text += std::exchange(readers_->out, {});
      err_.text += std::exchange(readers_->err, {});
    }
    if (done()) return true;
    if (end_) return false;
    if (Reap(0)) continue;
    const auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) return false;
    std::unique_lock<std::mutex> held(readers_->lock);
    readers_->changed.wait_for(held, std::min<Clock::duration>(left, kLookAgain),
                               [this] { return !readers_->out.empty() || !readers_->err.empty(); });
  }
}

// Notes the end of a child that has ended within timeoutMs, once the readers have read what it
// wrote before. True once it has ended.
bool ChildProcess::Reap(unsigned long timeoutMs) {
  if (end_) return true;
  if (::WaitForSingleObject(process_, timeoutMs) != WAIT_OBJECT_0) return false;
  DWORD status = 0;
  ::GetExitCodeProcess(process_, &status);
  ChildEnd end;
  end.exitCode = static_cast<int>(status);
  end_ = end;
  readers_->outReader.join();
  readers_->errReader.join();
  out_.text += std::exchange(readers_->out, {});
  err_.text += std::exchange(readers_->err, {});
  return true;
}
