#include "core/platform/Faults.h"

#include "core/platform/Console.h"
#include "core/platform/common/Faults.h"

#include <windows.h>

#include <io.h>
#include <malloc.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace platform {

using namespace common;

// The system's part of the fatal path's words: the C library's descriptors, so that a descriptor
// in text mode (stderr) gets its line ends as everything else written to it.
bool common::WriteFully(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const int n = ::_write(fd, data, static_cast<unsigned>(std::min<std::size_t>(size, 1u << 30)));
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

void common::SyncDescriptor(int fd) {
  const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  if (handle != INVALID_HANDLE_VALUE) (void)::FlushFileBuffers(handle);
}

namespace {

// What a thread may use of its stack after an overflow: the handler's frames and the words of
// the fatal path (two lines of LastWordsCapacity) fit with room to spare.
constexpr ULONG kStackGuarantee = 64 * 1024;

struct RecoveryPoint {
  void* jump[5];  // __builtin_setjmp's buffer: frame, resume address, stack
  RecoveryPoint* previous;
  int depth;
  FaultRecord fault;
};

// Per thread through the system's TLS slots: the handler reads them without allocating, which the
// compiler's emulated thread_local would do on a thread's first use.
const DWORD innermostSlot = ::TlsAlloc();
const DWORD moduleSlot = ::TlsAlloc();

RecoveryPoint* Innermost() { return static_cast<RecoveryPoint*>(::TlsGetValue(innermostSlot)); }
void SetInnermost(RecoveryPoint* point) { (void)::TlsSetValue(innermostSlot, point); }
const char* ThreadModule() { return static_cast<const char*>(::TlsGetValue(moduleSlot)); }

// The exceptions that a faulting instruction raises, the signal each stands for on the fatal
// path's line, and its kind.
struct HardwareException {
  DWORD code;
  int signal;
  FaultKind kind;
};
constexpr HardwareException kHardwareExceptions[] = {
    {EXCEPTION_ACCESS_VIOLATION, SIGSEGV, FaultKind::AccessViolation},
    {EXCEPTION_IN_PAGE_ERROR, SIGSEGV, FaultKind::AccessViolation},
    {EXCEPTION_DATATYPE_MISALIGNMENT, SIGSEGV, FaultKind::AccessViolation},
    {EXCEPTION_STACK_OVERFLOW, SIGSEGV, FaultKind::StackOverflow},
    {EXCEPTION_INT_DIVIDE_BY_ZERO, SIGFPE, FaultKind::IntDivideByZero},
    {EXCEPTION_INT_OVERFLOW, SIGFPE, FaultKind::IntOverflow},
    {EXCEPTION_FLT_INVALID_OPERATION, SIGFPE, FaultKind::FloatInvalid},
    {EXCEPTION_FLT_STACK_CHECK, SIGFPE, FaultKind::FloatInvalid},
    {EXCEPTION_FLT_INEXACT_RESULT, SIGFPE, FaultKind::FloatInvalid},
    {EXCEPTION_FLT_DIVIDE_BY_ZERO, SIGFPE, FaultKind::FloatZeroDivide},
    {EXCEPTION_FLT_OVERFLOW, SIGFPE, FaultKind::FloatOverflow},
    {EXCEPTION_FLT_UNDERFLOW, SIGFPE, FaultKind::FloatUnderflow},
    {EXCEPTION_FLT_DENORMAL_OPERAND, SIGFPE, FaultKind::FloatUnderflow},
    {STATUS_FLOAT_MULTIPLE_TRAPS, SIGFPE, FaultKind::FloatInvalid},
    {STATUS_FLOAT_MULTIPLE_FAULTS, SIGFPE, FaultKind::FloatInvalid},
    {EXCEPTION_ILLEGAL_INSTRUCTION, SIGILL, FaultKind::Privilege},
    {EXCEPTION_PRIV_INSTRUCTION, SIGILL, FaultKind::Privilege},
};

const HardwareException* HardwareExceptionOf(DWORD code) {
  for (const HardwareException& entry : kHardwareExceptions)
    if (entry.code == code) return &entry;
  return nullptr;
}

// An SSE fault may come as "multiple traps": the exception is the first, in the processor's
// order, of the flags in MXCSR whose trap is unmasked.
DWORD SseExceptionCode(DWORD mxcsr) {
  const DWORD raised = mxcsr & ~(mxcsr >> 7) & 0x3F;
  if (raised & 0x01) return EXCEPTION_FLT_INVALID_OPERATION;
  if (raised & 0x04) return EXCEPTION_FLT_DIVIDE_BY_ZERO;
  if (raised & 0x02) return EXCEPTION_FLT_DENORMAL_OPERAND;
  if (raised & 0x08) return EXCEPTION_FLT_OVERFLOW;
  if (raised & 0x10) return EXCEPTION_FLT_UNDERFLOW;
  if (raised & 0x20) return EXCEPTION_FLT_INEXACT_RESULT;
  return EXCEPTION_FLT_INVALID_OPERATION;
}

void Record(FaultRecord& fault, int signal, const EXCEPTION_RECORD& exception, const CONTEXT& context) {
  DWORD code = exception.ExceptionCode;
  if (code == STATUS_FLOAT_MULTIPLE_TRAPS || code == STATUS_FLOAT_MULTIPLE_FAULTS) code = SseExceptionCode(context.MxCsr);
  fault.signal = signal;
  fault.code = static_cast<int>(code);
  fault.instruction = exception.ExceptionAddress;
  fault.address = exception.ExceptionAddress;
  fault.write = false;
  if ((code == EXCEPTION_ACCESS_VIOLATION || code == EXCEPTION_IN_PAGE_ERROR) && exception.NumberParameters >= 2) {
    fault.write = exception.ExceptionInformation[0] == 1;  // 0 read, 1 write, 8 execution
    fault.address = reinterpret_cast<const void*>(exception.ExceptionInformation[1]);
  }
}

// Where the handler sends a thread that faulted inside a recovery point: a jump to it, which
// restores the point's frame and stack. The builtin jump unwinds nothing, which is the point:
// the frames between the fault and the recovery point are left as a signal handler leaves them.
[[noreturn]] __attribute__((noinline)) void JumpToRecoveryPoint(RecoveryPoint* point) {
  __builtin_longjmp(point->jump, 1);
}

// Makes the context resume in JumpToRecoveryPoint(point), below the faulting frame, with no
// floating-point exception pending (a pending x87 one would fault again at the next wait).
void ResumeAtRecoveryPoint(CONTEXT& context, RecoveryPoint* point) {
  constexpr DWORD64 kRoom = 256;
  context.Rcx = reinterpret_cast<DWORD64>(point);
  context.Rsp = ((context.Rsp - kRoom) & ~DWORD64(15)) - 8;  // as just after a call
  context.Rip = reinterpret_cast<DWORD64>(&JumpToRecoveryPoint);
  context.MxCsr &= ~DWORD(0x3F);
  context.FltSave.MxCsr &= ~DWORD(0x3F);
  context.FltSave.StatusWord &= ~WORD(0x80FF);  // exception flags, stack fault, summary, busy
}

// ---- the end of the process ------------------------------------------------------------------

// The thread that writes the words and ends the process; 0 until a fatal event came.
std::atomic<DWORD> endingThread{0};
DWORD mainThread = 0;
char programName[MAX_PATH * 3] = "kelvara";

// The program's file name without its folder and ".exe", as UTF-8.
void NoteProgramName() {
  wchar_t path[MAX_PATH];
  const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return;
  const wchar_t* name = path;
  for (const wchar_t* c = path; *c; ++c)
    if (*c == L'\\' || *c == L'/') name = c + 1;
  int count = int(path + length - name);
  if (count > 4 && ::_wcsicmp(name + count - 4, L".exe") == 0) count -= 4;
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, name, count, programName, sizeof programName - 1, nullptr, nullptr);
  if (n > 0) programName[n] = '\0';
}

void WriteFatalLine(int signal) {
  const SignalName& name = NameOf(signal);
  const DWORD thread = ::GetCurrentThreadId();
  const char* module = ThreadModule();
  SafeText line;
  line << programName << ": fatal signal " << name.name << " (" << name.description << ") on thread "
       << static_cast<long long>(thread) << " (" << (module ? module : programName) << ")";
  if (thread == mainThread) line << ", the main thread";
  line << "\n";
  (void)WriteFully(2, line.data(), line.size());
}

// Words on stderr and the last words, then the end of the process with exitCode.
[[noreturn]] void EndProcess(int signal, bool insideRun, UINT exitCode) {
  const DWORD self = ::GetCurrentThreadId();
  DWORD first = 0;
  if (endingThread.compare_exchange_strong(first, self)) {
    const char* module = ThreadModule();
    if (signal == SIGABRT && insideRun && module != nullptr) WriteFaultBlock(module, signal);
    else WriteFatalLine(signal);
    (void)WriteLastWords(signal);
  } else if (first != self) {
    // Another thread is writing its words and ends the process when it is done.
    for (;;) ::Sleep(INFINITE);
  }
  RestoreConsole();
  ::TerminateProcess(::GetCurrentProcess(), exitCode);
  for (;;) ::Sleep(INFINITE);  // not reached: the process ends with the call above
}

// First in line for every exception: a hardware fault on a thread inside a recovery point goes
// back to that point; everything else goes on to the handlers of the frames and, unhandled, to
// OnUnhandledException.
LONG CALLBACK OnException(EXCEPTION_POINTERS* info) {
  const HardwareException* hardware = HardwareExceptionOf(info->ExceptionRecord->ExceptionCode);
  if (hardware == nullptr) return EXCEPTION_CONTINUE_SEARCH;
  RecoveryPoint* point = Innermost();
  if (point == nullptr) return EXCEPTION_CONTINUE_SEARCH;
  if (endingThread.load() != 0) EndProcess(hardware->signal, true, info->ExceptionRecord->ExceptionCode);
  Record(point->fault, hardware->signal, *info->ExceptionRecord, *info->ContextRecord);
  SetInnermost(point->previous);
  ResumeAtRecoveryPoint(*info->ContextRecord, point);
  return EXCEPTION_CONTINUE_EXECUTION;
}

LPTOP_LEVEL_EXCEPTION_FILTER previousFilter = nullptr;

// A hardware fault that nothing handled (a thread without a recovery point) ends the process with
// its line, its last words and the exception's code as the exit status, as Windows would end it;
// other exceptions (the C++ run-time's own) go to the filter that was there before.
LONG WINAPI OnUnhandledException(EXCEPTION_POINTERS* info) {
  const DWORD code = info->ExceptionRecord->ExceptionCode;
  if (const HardwareException* hardware = HardwareExceptionOf(code))
    EndProcess(hardware->signal, Innermost() != nullptr, code);
  return previousFilter ? previousFilter(info) : EXCEPTION_CONTINUE_SEARCH;
}

// The C library's SIGABRT (abort) and SIGTERM (raise): their words, then the status of the
// run-time's fail-fast abort (STATUS_STACK_BUFFER_OVERRUN), which a program that started this one
// reads as an abort, as a shell reads SIGABRT on Linux.
constexpr UINT kAbortStatus = 0xC0000409;

void OnSignal(int signal) { EndProcess(signal, Innermost() != nullptr, kAbortStatus); }

// Ctrl+C, Ctrl+Break and the console's closing when the program does not catch them
// (TerminationSignals.h): the line and the last words, then the status Windows gives them.
BOOL WINAPI OnConsoleEvent(DWORD event) {
  const int signal = event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT ? SIGINT : SIGTERM;
  EndProcess(signal, false, STATUS_CONTROL_C_EXIT);
}

// The C library writes a message (a box for a program with windows) before it raises SIGABRT,
// where it has the switch for it.
void QuietenAbort() {
  using SetAbortBehavior = unsigned(__cdecl*)(unsigned, unsigned);
  for (const wchar_t* library : {L"ucrtbase.dll", L"msvcrt.dll"}) {
    const HMODULE module = ::GetModuleHandleW(library);
    if (module == nullptr) continue;
    if (auto set = reinterpret_cast<SetAbortBehavior>(reinterpret_cast<void*>(::GetProcAddress(module, "_set_abort_behavior"))))
      (void)set(0, _WRITE_ABORT_MSG | _CALL_REPORTFAULT);
  }
}

void RaiseStackGuarantee() {
  ULONG size = kStackGuarantee;
  (void)::SetThreadStackGuarantee(&size);  // never lowers it
}

}  // namespace

void InstallFaultHandlers() {
  static std::once_flag once;
  std::call_once(once, [] {
    mainThread = ::GetCurrentThreadId();
    NoteProgramName();
    // The C library buffers stderr when it is not a console; what it holds when a fatal event
    // ends the process (the C++ run-time's "terminate called after ...") would be lost.
    (void)std::setvbuf(stderr, nullptr, _IONBF, 0);
    (void)::AddVectoredExceptionHandler(1, OnException);
    previousFilter = ::SetUnhandledExceptionFilter(OnUnhandledException);
    // Where nobody chose otherwise, as on other systems.
    for (int signal : {SIGABRT, SIGTERM}) {
      const auto previous = ::signal(signal, OnSignal);
      if (previous != SIG_DFL && previous != SIG_ERR) (void)::signal(signal, previous);
    }
    (void)::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
    QuietenAbort();
    RaiseStackGuarantee();
  });
}

void SetThreadModule(const char* module) { (void)::TlsSetValue(moduleSlot, const_cast<char*>(module)); }

// On Windows the handler runs on the thread's own stack, in the part that the thread's stack
// guarantee keeps free when the stack overflows: the object raises the guarantee. It cannot be
// lowered again, so the thread keeps it.
AlternateSignalStack::AlternateSignalStack() : memory_(nullptr) { RaiseStackGuarantee(); }

AlternateSignalStack::~AlternateSignalStack() = default;

void ArmFloatingPoint() {
  asm volatile("fninit");
  // Round to nearest, flags clear, traps for invalid operation, division by zero and overflow.
  const std::uint32_t mxcsr = 0x1F80 & ~0x0680u;
  asm volatile("ldmxcsr %0" : : "m"(mxcsr));
  const std::uint16_t control = 0x1332;
  asm volatile("fldcw %0" : : "m"(control));
}

void DisarmFloatingPoint() {
  const std::uint32_t mxcsr = 0x1F80;
  asm volatile("ldmxcsr %0" : : "m"(mxcsr));
  asm volatile("fninit");
}

int RecoveryDepth() {
  const RecoveryPoint* point = Innermost();
  return point ? point->depth : 0;
}

bool RunWithRecoveryPoint(void (*body)(void*), void* context, FaultRecord& fault) {
  RecoveryPoint point;
  point.previous = Innermost();
  point.depth = point.previous ? point.previous->depth + 1 : 1;
  if (__builtin_setjmp(point.jump) != 0) {
    // Back from the handler, which already unlinked the point and cleared the pending flags.
    ArmFloatingPoint();
    // The overflow used the stack's last guard page: a new one, so that the next is caught too.
    if (static_cast<DWORD>(point.fault.code) == EXCEPTION_STACK_OVERFLOW) (void)::_resetstkoflw();
    fault = point.fault;
    return false;
  }
  SetInnermost(&point);
  struct Unlink {
    RecoveryPoint* point;
    ~Unlink() {
      if (Innermost() == point) SetInnermost(point->previous);
    }
  } unlink{&point};
  body(context);
  asm volatile("fwait" ::: "memory");  // a deferred x87 fault surfaces here, inside the part
  return true;
}

std::exception_ptr ExceptionOfFault(const FaultRecord& fault) {
  const HardwareException* hardware = HardwareExceptionOf(static_cast<DWORD>(fault.code));
  return ExceptionOfKind(hardware ? hardware->kind : FaultKind::Other, fault);
}

namespace {
// Installed when the program starts, so that a fatal event before the first worker also leaves
// its line.
[[maybe_unused]] const bool installedAtStart = (InstallFaultHandlers(), true);
}  // namespace

std::string FunctionAt(const void*) { return {}; }

}  // namespace platform
