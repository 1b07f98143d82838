/*
 * Turns SIGSEGV, SIGBUS, SIGFPE and SIGILL into C++ exceptions for code run through
 * RunWithRecoveryPoint. Each call pushes a RecoveryPoint onto a thread-local chain counted by
 * depth; the handler fills the innermost point's FaultRecord, pops it and siglongjmps back, and
 * ExceptionOfFault maps the record to an exception class. A thread with no point gets the signal's
 * default action. The floating-point helpers set the trap state SIGFPE depends on, and
 * AlternateSignalStack gives a thread a stack the handler can use after an overflow.
 */
#include "platform/Faults.h"

#include <pthread.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <ucontext.h>

#include <cfenv>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/LastWords.h"

namespace platform {

namespace {

// Bytes mapped per AlternateSignalStack; the handler must fit in it when the thread's own stack is
// exhausted.
constexpr std::size_t kAltStackSize = 64 * 1024;

struct RecoveryPoint {
  sigjmp_buf env;
  RecoveryPoint* previous;
  FaultRecord fault;
};

// Thread-local, so a fault only ever jumps to a point set on its own thread.
thread_local RecoveryPoint* innermost = nullptr;
thread_local int depth = 0;

void Handler(int signal, siginfo_t* info, void* rawContext) {
  RecoveryPoint* point = innermost;
  if (point == nullptr) {
    // No protected part on this thread: the default action, as without a handler, after the
    // prepared last record of the run.
    WriteLastWords(signal);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(signal, &dfl, nullptr);
    // A si_code of 0 or below marks a signal sent by kill or similar; returning would not repeat
    // it, so it is raised again under SIG_DFL.
    if (info->si_code <= 0) raise(signal);  // sent, not raised by an instruction: send again
    return;                                 // the faulting instruction runs again and ends the process
  }
  point->fault.signal = signal;
  point->fault.code = info->si_code;
  point->fault.address = info->si_addr;
  const auto* context = static_cast<const ucontext_t*>(rawContext);
#if defined(__x86_64__)
  point->fault.instruction = reinterpret_cast<const void*>(context->uc_mcontext.gregs[REG_RIP]);
  // Bit 1 of the x86 page-fault error code is set for a write access.
  point->fault.write = (context->uc_mcontext.gregs[REG_ERR] & 2) != 0;
#else
  (void)context;
#endif
  // The Unlink guard in RunWithRecoveryPoint does not run when the jump lands, so the handler pops
  // the point and lowers depth itself.
  innermost = point->previous;
  --depth;
  siglongjmp(point->env, 1);
}

// Sixteen upper-case hex digits: 0x7f3a10 gives 00000000007F3A10.
std::string Hex(const void* p) {
  char text[32];
  std::snprintf(text, sizeof text, "%016" PRIxPTR, reinterpret_cast<std::uintptr_t>(p));
  for (char* c = text; *c; ++c)
    if (*c >= 'a' && *c <= 'f') *c = static_cast<char>(*c - 'a' + 'A');
  return text;
}

// Stacks grow downwards, so an overflow hits just below low. With guardSize 4096 the slack is
// 69632, and any address from low - 69632 up to low + 4095 counts as the guard. Without the
// thread's attributes the answer is false and the fault maps to an access violation.
bool NearStackGuard(const void* address) {
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return false;
  void* stackAddress = nullptr;
  std::size_t stackSize = 0, guardSize = 0;
  pthread_attr_getstack(&attr, &stackAddress, &stackSize);
  pthread_attr_getguardsize(&attr, &guardSize);
  pthread_attr_destroy(&attr);
  const auto a = reinterpret_cast<std::uintptr_t>(address);
  const auto low = reinterpret_cast<std::uintptr_t>(stackAddress);
  const std::uintptr_t slack = guardSize + 65536;
  return a + slack >= low && a < low + 4096;
}

}  // namespace

void InstallFaultHandlers() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction action {};
    action.sa_sigaction = Handler;
    // SA_NODEFER with an empty mask: the handler runs with the thread's own signal mask, so the
    // jump out of it has no mask to restore and a recovery point needs no system call.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) sigaction(signal, &action, nullptr);
  });
}

AlternateSignalStack::AlternateSignalStack() {
  memory_ = mmap(nullptr, kAltStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory_ == MAP_FAILED) {
    memory_ = nullptr;
    return;
  }
  stack_t stack{};
  stack.ss_sp = memory_;
  stack.ss_size = kAltStackSize;
  stack.ss_flags = 0;
  if (sigaltstack(&stack, nullptr) != 0) {
    munmap(memory_, kAltStackSize);
    memory_ = nullptr;
  }
}

// Disabled before unmapping, so no signal is delivered onto freed memory.
AlternateSignalStack::~AlternateSignalStack() {
  if (!memory_) return;
  stack_t off{};
  off.ss_flags = SS_DISABLE;
  sigaltstack(&off, nullptr);
  munmap(memory_, kAltStackSize);
}

void ArmFloatingPoint() {
#if defined(__x86_64__) || defined(__i386__)
  // fninit resets the x87 unit with all exceptions masked and no pending status.
  asm volatile("fninit");
  std::uint32_t mxcsr = 0x1F80;  // default: everything masked, round to nearest, flags clear
  asm volatile("ldmxcsr %0" : : "m"(mxcsr));
  // Unmasks the three traps in both x87 and MXCSR; the fldcw after it then replaces the whole x87
  // control word with the workers' value.
  feenableexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
  const std::uint16_t control = 0x1332;
  asm volatile("fldcw %0" : : "m"(control));
#else
  feclearexcept(FE_ALL_EXCEPT);
  feenableexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
#endif
}

void DisarmFloatingPoint() {
  fedisableexcept(FE_ALL_EXCEPT);
  feclearexcept(FE_ALL_EXCEPT);
#if defined(__x86_64__) || defined(__i386__)
  asm volatile("fninit");
#endif
}

std::uint16_t X87ControlWord() {
  std::uint16_t control = 0;
#if defined(__x86_64__) || defined(__i386__)
  asm volatile("fnstcw %0" : "=m"(control));
#endif
  return control;
}

std::uint32_t Mxcsr() {
  std::uint32_t value = 0;
#if defined(__x86_64__) || defined(__i386__)
  asm volatile("stmxcsr %0" : "=m"(value));
#endif
  return value;
}

int RecoveryDepth() { return depth; }

bool RunWithRecoveryPoint(void (*body)(void*), void* context, FaultRecord& fault) {
  RecoveryPoint point;
  point.previous = innermost;
  if (sigsetjmp(point.env, 0) != 0) {
    // Back from the handler, which already unlinked the point. The kernel ran the handler with
    // the default floating-point environment and the jump kept it: arm it again.
    ArmFloatingPoint();
    fault = point.fault;
    return false;
  }
  // Linked only after sigsetjmp returned 0, so the handler never jumps to an env not yet filled.
  innermost = &point;
  ++depth;
  struct Unlink {
    RecoveryPoint* point;
    ~Unlink() {
      if (innermost == point) {
        innermost = point->previous;
        --depth;
      }
    }
  } unlink{&point};
  // A C++ exception from body unwinds through unlink, which restores innermost and depth.
  body(context);
#if defined(__x86_64__) || defined(__i386__)
  asm volatile("fwait" ::: "memory");  // a deferred x87 fault surfaces here, inside the part
#endif
  return true;
}

// Class by signal, then for SIGFPE by si_code; any code not listed, such as an invalid operation
// or an inexact result, falls to EInvalidOp.
std::exception_ptr ExceptionOfFault(const FaultRecord& fault) {
  switch (fault.signal) {
    case SIGSEGV:
    case SIGBUS:
      // Only SIGSEGV is checked against the guard. An access gives, for example, Access violation
      // at address 0000000000401A2C. Write of address 0000000000000000.
      if (fault.signal == SIGSEGV && NearStackGuard(fault.address))
        return std::make_exception_ptr(EStackOverflow("Stack overflow"));
      return std::make_exception_ptr(EAccessViolation(
          "Access violation at address " + Hex(fault.instruction) + ". " +
          (fault.write ? "Write" : "Read") + " of address " + Hex(fault.address)));
    case SIGFPE:
      switch (fault.code) {
        case FPE_INTDIV: return std::make_exception_ptr(EDivByZero("Division by zero"));
        case FPE_INTOVF: return std::make_exception_ptr(EIntOverflow("Integer overflow"));
        case FPE_FLTDIV: return std::make_exception_ptr(EZeroDivide("Floating point division by zero"));
        case FPE_FLTOVF: return std::make_exception_ptr(EOverflow("Floating point overflow"));
        case FPE_FLTUND: return std::make_exception_ptr(EUnderflow("Floating point underflow"));
        default: return std::make_exception_ptr(EInvalidOp("Invalid floating point operation"));
      }
    case SIGILL:
      return std::make_exception_ptr(EPrivilege("Privileged instruction"));
    default:
      return std::make_exception_ptr(EExternal("External exception " + std::to_string(fault.signal)));
  }
}

}  // namespace platform
