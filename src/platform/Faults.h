#pragma once
// Hardware faults as exceptions inside protected parts, and the workers' floating-point
// environment.
//
// How it works:
//  - process-wide handlers for SIGSEGV, SIGBUS, SIGFPE and SIGILL (SA_SIGINFO | SA_ONSTACK |
//    SA_NODEFER, no extra mask), installed by InstallFaultHandlers();
//  - every worker thread holds an AlternateSignalStack (64 KiB), so that a stack overflow can
//    be handled;
//  - Protect(body) records a recovery point (sigsetjmp(..., 0): the handler leaves the signal
//    mask as it was, so there is none to save) on a thread-local chain, runs
//    body and ends with an fwait, so that a deferred x87 fault surfaces inside it. A fault
//    makes the handler siglongjmp to the innermost recovery point of its thread; Protect then
//    arms the floating-point environment again and throws the fault's exception class
//    (EAccessViolation, EDivByZero, ...) from ordinary code. C++ exceptions of body (for example
//    std::bad_alloc) pass through Protect unchanged;
//  - a fault on a thread without a recovery point gets the default action (the process ends).
// Objects between the fault and the recovery point are not destroyed. In the same way a lock
// held by the code that faulted stays held: a fault inside malloc, or inside any other code that
// holds a lock, leaves that lock taken, and the next thread that needs it waits for good. The
// platform calls on the workers' paths therefore hold no lock of their own while they work
// (the drive table, for one, is read as an immutable snapshot without a lock).

#include <cstdint>
#include <exception>
#include <string>
#include <type_traits>

// The run-time library's exception classes. Error texts of the workers stay "Exception";
// Message() is each exception's own text.
class Exception : public std::exception {
 public:
  explicit Exception(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& Message() const { return message_; }
  virtual const char* ClassName() const { return "Exception"; }

 private:
  std::string message_;
};

#define KELVARA_EXCEPTION_CLASS(Name, Base)                         \
  class Name : public Base {                                        \
   public:                                                          \
    using Base::Base;                                               \
    const char* ClassName() const override { return #Name; }       \
  };

KELVARA_EXCEPTION_CLASS(EExternal, Exception)           // any hardware fault
KELVARA_EXCEPTION_CLASS(EAccessViolation, EExternal)    // SIGSEGV, SIGBUS
KELVARA_EXCEPTION_CLASS(EStackOverflow, EExternal)      // SIGSEGV at the thread's stack guard
KELVARA_EXCEPTION_CLASS(EPrivilege, EExternal)          // SIGILL
KELVARA_EXCEPTION_CLASS(EIntError, EExternal)
KELVARA_EXCEPTION_CLASS(EDivByZero, EIntError)          // integer division by zero
KELVARA_EXCEPTION_CLASS(EIntOverflow, EIntError)        // integer division overflow
KELVARA_EXCEPTION_CLASS(EMathError, EExternal)
KELVARA_EXCEPTION_CLASS(EInvalidOp, EMathError)         // floating-point invalid operation
KELVARA_EXCEPTION_CLASS(EZeroDivide, EMathError)        // floating-point division by zero
KELVARA_EXCEPTION_CLASS(EOverflow, EMathError)          // floating-point overflow
KELVARA_EXCEPTION_CLASS(EUnderflow, EMathError)         // floating-point underflow

#undef KELVARA_EXCEPTION_CLASS

namespace platform {

// What the handler saw.
struct FaultRecord {
  int signal = 0;                 // SIGSEGV, SIGBUS, SIGFPE, SIGILL
  int code = 0;                   // si_code
  const void* address = nullptr;  // si_addr: the faulting data address (or instruction)
  const void* instruction = nullptr;
  bool write = false;             // SIGSEGV: the access was a write
};

// Installs the process-wide handlers (once; later calls do nothing).
void InstallFaultHandlers();

// A 64 KiB alternate signal stack for the calling thread, removed when the object goes.
class AlternateSignalStack {
 public:
  AlternateSignalStack();
  ~AlternateSignalStack();
  AlternateSignalStack(const AlternateSignalStack&) = delete;
  AlternateSignalStack& operator=(const AlternateSignalStack&) = delete;

 private:
  void* memory_;
};

// Resets the floating-point unit and gives it the workers' environment: x87 control word
// 0x1332 (64-bit significand, round to nearest, traps for invalid operation, division by zero
// and overflow) and the same three traps unmasked in MXCSR.
void ArmFloatingPoint();
// Restores the default environment (all traps masked); for threads that leave the workers' world.
void DisarmFloatingPoint();
// The x87 control word and MXCSR of the calling thread.
std::uint16_t X87ControlWord();
std::uint32_t Mxcsr();

// The exception object a fault maps onto (class by signal and si_code).
std::exception_ptr ExceptionOfFault(const FaultRecord& fault);

// Recovery points of the calling thread that are active (for tests).
int RecoveryDepth();

// Runs body(context) under a recovery point, then an fwait. True when it ran to its end;
// false after a hardware fault, with fault filled in and the floating-point environment armed
// again. C++ exceptions leave it (the recovery point removed) unchanged.
bool RunWithRecoveryPoint(void (*body)(void*), void* context, FaultRecord& fault);

// Runs body under a recovery point; a hardware fault inside it is thrown as its exception class.
template <class Body>
void Protect(Body&& body) {
  FaultRecord fault;
  auto trampoline = [](void* context) { (*static_cast<std::remove_reference_t<Body>*>(context))(); };
  if (!RunWithRecoveryPoint(trampoline, const_cast<void*>(static_cast<const void*>(&body)), fault))
    std::rethrow_exception(ExceptionOfFault(fault));
}

}  // namespace platform
