#pragma once
// What the two system files of Faults.h share: text built without allocation, the names of the
// signals, the worker's fault block, the last words, and the messages of the exception classes.
// Everything here may run in a signal handler or a vectored exception handler: no allocation, no
// locale, no lock, except where a function says otherwise.

#include <cstddef>
#include <cstdint>
#include <exception>

#include "core/platform/Faults.h"

namespace platform::common {

// A line built on the stack.
class SafeText {
 public:
  SafeText& operator<<(const char* text);
  SafeText& Append(const char* data, std::size_t count);
  SafeText& operator<<(long long value);
  const char* data() const { return bytes_; }
  std::size_t size() const { return size_; }

 private:
  char bytes_[LastWordsCapacity + 64];
  std::size_t size_ = 0;
};

struct SignalName {
  int signal;
  const char* name;         // "SIGSEGV"
  const char* description;  // "Segmentation fault"
};
// The name of a signal; {0, "signal", "Unknown signal"} for one without a name here.
const SignalName& NameOf(int signal);

// The worker's fault block of a fatal signal on stderr: its module, " Error: Aborted (SIGABRT)",
// " Fatal: Yes", the end and the unstable line.
void WriteFaultBlock(const char* module, int signal);

// What a fault is, whatever the system called it.
enum class FaultKind {
  AccessViolation,
  StackOverflow,
  IntDivideByZero,
  IntOverflow,
  FloatInvalid,
  FloatZeroDivide,
  FloatOverflow,
  FloatUnderflow,
  Privilege,
  Other,
};
// The exception object of a kind, with its message ("Access violation at address ... Read of
// address ..." from fault's instruction, address and write). Allocates: ordinary code only.
std::exception_ptr ExceptionOfKind(FaultKind kind, const FaultRecord& fault);

// Defined by each system's Faults.cpp: writes all of data to the descriptor (false on an error),
// and puts what was written to fd on the disk.
bool WriteFully(int fd, const char* data, std::size_t size);
void SyncDescriptor(int fd);

}  // namespace platform::common
