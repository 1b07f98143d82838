#include "core/platform/Faults.h"

#include "core/platform/common/Faults.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <link.h>
#include <pthread.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cfenv>
#include <cstdlib>
#include <mutex>

namespace platform {

using namespace common;

// The system's part of the fatal path's words.
bool common::WriteFully(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

void common::SyncDescriptor(int fd) { (void)::fdatasync(fd); }

namespace {

constexpr std::size_t kAltStackSize = 64 * 1024;

struct RecoveryPoint {
  sigjmp_buf env;
  RecoveryPoint* previous;
  FaultRecord fault;
};

thread_local RecoveryPoint* innermost = nullptr;
thread_local int depth = 0;

thread_local const char* threadModule = nullptr;
// The lowest address of the thread's stack and how far below it a fault still counts as an
// overflow (the guard and a margin), taken when the thread gets its alternate stack: the handler
// reads them, and asking the library there could allocate.
thread_local std::uintptr_t stackLow = 0;
thread_local std::uintptr_t stackSlack = 0;

constexpr int kHardwareSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
// Fatal by default and not raised by a faulting instruction: one line, then the default action.
constexpr int kOtherFatalSignals[] = {SIGABRT, SIGQUIT, SIGSYS, SIGXCPU, SIGXFSZ,
                                      SIGINT,  SIGTERM, SIGHUP};

// ---- the end of the process ------------------------------------------------------------------

// The thread that writes the words and ends the process; 0 until a fatal signal came.
std::atomic<long> endingThread{0};

void WriteFatalLine(int signal) {
  const SignalName& name = NameOf(signal);
  const long tid = ::syscall(SYS_gettid);
  char threadName[17] = {};
  (void)::prctl(PR_GET_NAME, threadName, 0, 0, 0);
  SafeText line;
  line << program_invocation_short_name << ": fatal signal " << name.name << " (" << name.description
       << ") on thread " << tid << " (" << (threadModule ? threadModule : threadName) << ")";
  if (tid == static_cast<long>(::getpid())) line << ", the main thread";
  line << "\n";
  (void)WriteFully(STDERR_FILENO, line.data(), line.size());
}

// Words on stderr and the last words, then the signal's default action.
[[noreturn]] void EndProcess(int signal, bool insideRun) {
  const long self = ::syscall(SYS_gettid);
  long first = 0;
  if (endingThread.compare_exchange_strong(first, self)) {
    if (signal == SIGABRT && insideRun && threadModule != nullptr) WriteFaultBlock(threadModule, signal);
    else WriteFatalLine(signal);
    (void)WriteLastWords(signal);
  } else if (first != self) {
    // Another thread is writing its words and ends the process when it is done.
    for (;;) pause();
  }
  // else: a signal inside this very path: no more words, the default action at once.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(signal, &dfl, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  raise(signal);
  // Not reached: the default action of each of these signals ends the process. Should raise
  // return all the same, end with the status a shell gives a process that a signal ended.
  _exit(128 + signal);
}

void RememberStackBounds() {
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return;
  void* stackAddress = nullptr;
  std::size_t stackSize = 0, guardSize = 0;
  pthread_attr_getstack(&attr, &stackAddress, &stackSize);
  pthread_attr_getguardsize(&attr, &guardSize);
  pthread_attr_destroy(&attr);
  stackLow = reinterpret_cast<std::uintptr_t>(stackAddress);
  stackSlack = guardSize + 65536;
}

// On the faulting thread, from the bounds it remembered.
bool NearStackGuard(const void* address) {
  if (stackLow == 0) return false;
  const auto a = reinterpret_cast<std::uintptr_t>(address);
  return a + stackSlack >= stackLow && a < stackLow + 4096;
}

// A hardware fault outside any recovery point, on a thread other than the main one, in a program
// that keeps such faults: recorded for the supervisor, and the thread parked for good (it may
// hold what it held when it faulted; the supervisor's drain and end guard see to the rest).
// Returns for the faults that end the process.
void KeepStrayAndPark(int signal, const siginfo_t* info, const void* rawContext) {
  if (!KeepsStrayFaults() || ::syscall(SYS_gettid) == static_cast<long>(::getpid())) return;
  StrayFault stray;
  stray.fault.signal = signal;
  stray.fault.code = info->si_code;
  stray.fault.address = info->si_addr;
#if defined(__x86_64__)
  const auto* context = static_cast<const ucontext_t*>(rawContext);
  stray.fault.instruction = reinterpret_cast<const void*>(context->uc_mcontext.gregs[REG_RIP]);
  stray.fault.write = (context->uc_mcontext.gregs[REG_ERR] & 2) != 0;
#else
  (void)rawContext;
#endif
  (void)::prctl(PR_GET_NAME, stray.thread, 0, 0, 0);
  KeepStrayFault(stray);
  HurryEndGuard(std::chrono::seconds(25));
  for (;;) pause();
}

void Handler(int signal, siginfo_t* info, void* rawContext) {
  RecoveryPoint* point = innermost;
  const bool hardware = signal == SIGSEGV || signal == SIGBUS || signal == SIGFPE || signal == SIGILL;
  // A fault raised by an instruction jumps back to the thread's recovery point; a fault sent by
  // another process (si_code <= 0), any other fatal signal, and any signal on the way out end
  // the process.
  if (point == nullptr && hardware && info->si_code > 0 && endingThread.load() == 0) KeepStrayAndPark(signal, info, rawContext);
  if (point == nullptr || !hardware || info->si_code <= 0 || endingThread.load() != 0)
    EndProcess(signal, point != nullptr);
  point->fault.signal = signal;
  point->fault.code = info->si_code;
  point->fault.address = info->si_addr;
  point->fault.stackOverflow = signal == SIGSEGV && NearStackGuard(info->si_addr);
  const auto* context = static_cast<const ucontext_t*>(rawContext);
#if defined(__x86_64__)
  point->fault.instruction = reinterpret_cast<const void*>(context->uc_mcontext.gregs[REG_RIP]);
  point->fault.write = (context->uc_mcontext.gregs[REG_ERR] & 2) != 0;
#else
  (void)context;
#endif
  innermost = point->previous;
  --depth;
  siglongjmp(point->env, 1);
}

void GiveThreadAnAlternateStackForGood() {
  stack_t current{};
  if (sigaltstack(nullptr, &current) != 0 || !(current.ss_flags & SS_DISABLE)) return;
  new AlternateSignalStack;  // never removed: the thread keeps it for the life of the process
}

FaultKind KindOf(const FaultRecord& fault) {
  switch (fault.signal) {
    case SIGSEGV:
      return fault.stackOverflow ? FaultKind::StackOverflow : FaultKind::AccessViolation;
    case SIGBUS: return FaultKind::AccessViolation;
    case SIGFPE:
      switch (fault.code) {
        case FPE_INTDIV: return FaultKind::IntDivideByZero;
        case FPE_INTOVF: return FaultKind::IntOverflow;
        case FPE_FLTDIV: return FaultKind::FloatZeroDivide;
        case FPE_FLTOVF: return FaultKind::FloatOverflow;
        case FPE_FLTUND: return FaultKind::FloatUnderflow;
        default: return FaultKind::FloatInvalid;
      }
    case SIGILL: return FaultKind::Privilege;
    default: return FaultKind::Other;
  }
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
    for (int signal : kHardwareSignals) sigaction(signal, &action, nullptr);
    // The others only where nobody chose otherwise: a signal ignored from the start (nohup)
    // stays ignored, and a handler that the program installed first stays in place.
    for (int signal : kOtherFatalSignals) {
      struct sigaction previous {};
      if (sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_DFL)
        sigaction(signal, &action, nullptr);
    }
    GiveThreadAnAlternateStackForGood();
  });
}

void SetThreadModule(const char* module) {
  threadModule = module;
  // The thread's name as ps -L, top and a debugger show it (the kernel keeps 15 bytes).
  if (module) (void)pthread_setname_np(pthread_self(), module);
}

AlternateSignalStack::AlternateSignalStack() {
  RememberStackBounds();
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

AlternateSignalStack::~AlternateSignalStack() {
  if (!memory_) return;
  stack_t off{};
  off.ss_flags = SS_DISABLE;
  sigaltstack(&off, nullptr);
  munmap(memory_, kAltStackSize);
}

void ArmFloatingPoint() {
#if defined(__x86_64__) || defined(__i386__)
  asm volatile("fninit");
  std::uint32_t mxcsr = 0x1F80;  // default: everything masked, round to nearest, flags clear
  asm volatile("ldmxcsr %0" : : "m"(mxcsr));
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
  body(context);
#if defined(__x86_64__) || defined(__i386__)
  asm volatile("fwait" ::: "memory");  // a deferred x87 fault surfaces here, inside the part
#endif
  return true;
}

std::exception_ptr ExceptionOfFault(const FaultRecord& fault) { return ExceptionOfKind(KindOf(fault), fault); }

// Only a symbol whose extent holds the address names it: the nearest exported symbol below an
// address inside a library's internal routine would name the wrong function.
std::string FunctionAt(const void* address) {
  Dl_info info{};
  void* entry = nullptr;
  if (address == nullptr || ::dladdr1(address, &info, &entry, RTLD_DL_SYMENT) == 0 || info.dli_sname == nullptr ||
      entry == nullptr)
    return {};
  const auto* symbol = static_cast<const ElfW(Sym)*>(entry);
  const auto offset = reinterpret_cast<std::uintptr_t>(address) - reinterpret_cast<std::uintptr_t>(info.dli_saddr);
  if (offset >= symbol->st_size) return {};
  int status = 0;
  char* demangled = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
  std::string name = status == 0 && demangled ? demangled : info.dli_sname;
  std::free(demangled);
  return name;
}

namespace {
// Installed when the program starts, so that a fatal signal before the first worker also leaves
// its line.
[[maybe_unused]] const bool installedAtStart = (InstallFaultHandlers(), true);
}  // namespace

}  // namespace platform
