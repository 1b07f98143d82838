#pragma once
// Hardware faults as exceptions inside protected parts, the workers' floating-point environment,
// and the last words of a process that a fatal signal ends.
//
// How it works:
//  - process-wide handlers for SIGSEGV, SIGBUS, SIGFPE and SIGILL (SA_SIGINFO | SA_ONSTACK |
//    SA_NODEFER, no extra mask), installed by InstallFaultHandlers(), which runs once when the
//    program starts and may be called again at no cost;
//  - every worker thread holds an AlternateSignalStack (64 KiB), so that a stack overflow can
//    be handled; the thread that installs the handlers (the main thread) gets one for good;
//  - Protect(body) records a recovery point (sigsetjmp(..., 0): the handler leaves the signal
//    mask as it was, so there is none to save) on a thread-local chain, runs
//    body and ends with an fwait, so that a deferred x87 fault surfaces inside it. A fault
//    makes the handler siglongjmp to the innermost recovery point of its thread; Protect then
//    arms the floating-point environment again and throws the fault's exception class
//    (EAccessViolation, EDivByZero, ...) from ordinary code. C++ exceptions of body (for example
//    std::bad_alloc) pass through Protect unchanged.
//
// Fatal signals. No signal ends the process without a word on stderr, and every word is written
// with async-signal-safe calls only (write, fdatasync, sigaction, raise):
//  - SIGABRT on a thread inside a protected part (a worker in its run) writes the fault block
//    of that worker (FaultBlock below: its module, " Error: Aborted (SIGABRT)", the unstable
//    line) and ends the process. It is never turned into a fault that testing survives: the C
//    library aborts from inside malloc with the arena's lock held ("malloc(): corrupted top
//    size" and the like), and a jump out of there leaves that lock taken, so the next
//    allocation of the thread, the fault report's own, would wait for good
//    (FatalSignalDeathTest.AJumpOutOfAnAbortInMallocLeavesTheAllocatorLocked shows it). An
//    abort cannot tell whether it came from such a place, so none is survived;
//  - a hardware fault on a thread without a recovery point (the window thread, a library's
//    thread), SIGABRT outside a protected part, and SIGQUIT, SIGSYS, SIGXCPU and SIGXFSZ write
//    one line naming the signal and the thread ("kelvara: fatal signal SIGSEGV (Segmentation
//    fault) on thread 4242 (kelvara), the main thread"), and so do SIGINT, SIGTERM and SIGHUP
//    unless the program catches them (TerminationSignals.h) or they were ignored at start;
//  - a SIGSEGV, SIGBUS, SIGFPE or SIGILL that another process sent (kill) is not a fault of the
//    work: it ends the process the same way, with its line, even inside a protected part;
//  - then the last words registered with SetLastWords are written, once per process, and the
//    signal takes its default action (the exit status and a core file are what they would be
//    without the handler). While one thread writes its words, a fatal signal on another thread
//    waits for the end of the process instead of cutting them short.
//
// On Windows the same contract holds through the system's own means: a vectored exception
// handler (first in line) takes access violations, in-page errors, integer and floating-point
// exceptions, stack overflows and illegal or privileged instructions on a thread inside a
// recovery point, records the fault and resumes the thread in a jump (__builtin_longjmp, which
// unwinds nothing, like siglongjmp) to the point, with no floating-point exception pending; after
// a stack overflow the recovery point puts the stack's guard page back (_resetstkoflw), so that
// the next overflow is caught as well. The "signal" of a fault is SIGSEGV, SIGFPE or SIGILL and its
// code the exception code. A fault on a thread without a recovery point reaches the unhandled-
// exception filter, which writes the line and ends the process with the exception code as its
// status; abort (SIGABRT through the C library's signal) and raise(SIGTERM) end it with status 3,
// and Ctrl+C, Ctrl+Break and the console's closing that nobody catches with the status of Ctrl+C.
//
// What remains:
//  - objects between a fault and its recovery point are not destroyed; in the same way a lock
//    held by the code that faulted stays held: a hardware fault inside malloc, or inside any
//    other code that holds a lock, leaves that lock taken, and the next thread that needs it
//    waits for good (only SIGABRT, which the C library raises from such places on purpose, ends
//    the process instead). The platform calls on the workers' paths therefore hold no lock of
//    their own while they work (the drive table, for one, is read as an immutable snapshot
//    without a lock);
//  - SIGKILL, and a stack overflow on a thread without an alternate stack (a library's
//    thread), end the process without a word: no handler can run;
//  - signals that arrive before the handlers are installed (during the loading of the
//    program) take their default action silently.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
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
  int code = 0;                   // si_code; on Windows the exception code
  const void* address = nullptr;  // si_addr: the faulting data address (or instruction)
  const void* instruction = nullptr;
  bool write = false;             // SIGSEGV: the access was a write
  bool stackOverflow = false;     // SIGSEGV at the faulting thread's stack guard
};

// Installs the process-wide handlers (once; later calls do nothing) and gives the calling
// thread an alternate signal stack for the life of the process when it has none.
void InstallFaultHandlers();

// The module the calling thread runs for ("TCache"), named in the fault block of a fatal
// signal; text with static storage (a class name), nullptr for none. On Linux it is also the
// thread's name, as ps -L, top and a debugger show it.
void SetThreadModule(const char* module);

// The fixed lines of the worker-fault block, shared by the console and the fatal-signal path.
namespace FaultBlock {
inline constexpr const char* Module = "Error message recieved from module ";  // + module name
inline constexpr const char* Error = " Error: ";                               // + error text
inline constexpr const char* WrongResult = "Wrong result";                     // error text of a checked result
inline constexpr const char* Fatal = " Fatal: Yes";
inline constexpr const char* End = "End of Message.";
inline constexpr const char* Unstable = "Testing Stopped, your system is unstable.";
inline constexpr const char* Stopped = "Testing Stopped.";
}  // namespace FaultBlock

// ---- Last words ------------------------------------------------------------------------------
// A record prepared in advance (for example the run journal's end record) that the fatal-signal
// path writes to fd, in one write followed by fdatasync, before the process ends: before, the
// signal's name ("SIGSEGV"), after. Registering replaces the previous record without a moment
// in which none is set; the fatal path never waits for a registration (it writes the record
// that was complete when it came). fd stays the caller's: it must stay open while registered.

inline constexpr std::size_t LastWordsCapacity = 4096;  // bytes of before and after together

// False (and nothing changed) when before and after together exceed LastWordsCapacity or fd
// is negative.
bool SetLastWords(int fd, std::string_view before, std::string_view after = {});
void ClearLastWords();
// Writes the registered record for signal now; what the fatal path calls. Async-signal-safe.
// False when none is registered or the write failed.
bool WriteLastWords(int signal);

// ---- The end guard ----------------------------------------------------------------------------
// The last resort of a program whose verdict must come whatever its workers do. A hardware fault
// inside the C library's allocator leaves the allocator's lock taken for good, and the program's
// own thread may need it to write its verdict. StartEndGuard, called before any worker starts,
// starts a thread of its own that waits for the program to show life: when nothing called
// PostponeEndGuard in time, it writes line on standard error, the last words with "end-guard" in
// place of the signal's name, and ends the process with status. It takes no lock and allocates
// nothing once it runs. Until the first PostponeEndGuard it does nothing. When the system gives
// no thread for it, the program goes on without it.
void StartEndGuard(std::string_view line, int status);
// The program is alive: the guard waits for another sign of life until within from now. A
// supervised copy's supervisor is told too (see ShowLifeToSupervisor).
void PostponeEndGuard(std::chrono::milliseconds within);
// The end must come within this from now, whatever signs of life follow (a fault was posted:
// the run ends now), and from now on a program that shows no life for QuietOnceHurried is ended
// at once (a fault inside the allocator holds its main thread). Only ever brings the end nearer.
// Async-signal-safe. A supervised copy tells its supervisor as the guard ends it.
void HurryEndGuard(std::chrono::milliseconds within);
inline constexpr std::chrono::seconds QuietOnceHurried{5};

// ---- Stray faults ----------------------------------------------------------------------------
// A hardware fault on a thread other than the main one, outside any recovery point (a worker's
// thread in its first or last instructions, inside the C library's own thread code), ends the
// process by default. A program that supervises its workers may keep such a fault instead
// (KeepStrayFaults): the handler records the first one with the thread's name, parks the
// thread for good, and hurries the end guard; the supervisor takes it with TakeStrayFault and
// reports it as the fault of that thread. Linux only; on Windows such a fault still ends the
// process with its line.
struct StrayFault {
  FaultRecord fault;
  char thread[16] = {};  // the thread's name (a worker's class, "TPeripherals")
};
void KeepStrayFaults(bool keep);
bool KeepsStrayFaults();
// The kept fault, once; false when there is none.
bool TakeStrayFault(StrayFault& fault);
// For the handler: keeps fault as the stray fault when none is kept yet. Async-signal-safe.
void KeepStrayFault(const StrayFault& fault);

// A 64 KiB alternate signal stack for the calling thread, removed when the object goes. On
// Windows it raises the thread's stack guarantee to 64 KiB instead (what the handler may use after
// an overflow), which the thread keeps: a guarantee cannot be lowered.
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

// The exception object a fault maps onto (class by signal and si_code; on Windows by the
// exception code).
std::exception_ptr ExceptionOfFault(const FaultRecord& fault);

// What a fault was, for the fault block: the exception's message and the instruction's address,
// with its function where the program's symbols name it ("Access violation at address ... in
// TPrime::Run(). Read of address ...", "Division by zero at address ..."). Not for the faulting
// thread: it may allocate and take locks.
std::string FaultDescription(const FaultRecord& fault);
// The function that holds the instruction at address, demangled; empty when no symbol names it
// (Windows programs carry no symbol table that the program reads).
std::string FunctionAt(const void* address);

// Recovery points of the calling thread that are active (for tests).
int RecoveryDepth();

// Runs body(context) under a recovery point, then an fwait. True when it ran to its end;
// false after a hardware fault, with fault filled in and the floating-point environment armed
// again. C++ exceptions leave it (the recovery point removed) unchanged.
bool RunWithRecoveryPoint(void (*body)(void*), void* context, FaultRecord& fault);

// Runs body under a recovery point: false after a hardware fault, with fault filled in. Nothing
// is allocated on the way back, so a fault inside the allocator itself comes back too. C++
// exceptions of body leave it unchanged.
template <class Body>
bool RunRecovering(Body&& body, FaultRecord& fault) {
  auto trampoline = [](void* context) { (*static_cast<std::remove_reference_t<Body>*>(context))(); };
  return RunWithRecoveryPoint(trampoline, const_cast<void*>(static_cast<const void*>(&body)), fault);
}

// Runs body under a recovery point; a hardware fault inside it is thrown as its exception class.
template <class Body>
void Protect(Body&& body) {
  FaultRecord fault;
  if (!RunRecovering(body, fault)) std::rethrow_exception(ExceptionOfFault(fault));
}

}  // namespace platform
