/*
 * Turns faults and fatal signals into text and exceptions, and keeps three kinds of state that a
 * dying process reads without locks. The last words are a record written to a registered
 * descriptor as the process ends. The end guard is a detached thread that ends the process with a
 * set line and status once a deadline passes. The stray fault is a single fault record kept for
 * later. SafeText, NameOf and WriteFaultBlock build their output in fixed stack buffers, while
 * ExceptionOfKind and FaultDescription allocate and belong to ordinary code.
 */
#include "core/platform/common/Faults.h"

#include "core/platform/Console.h"
#include "core/platform/Process.h"
#include "core/platform/Threads.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cinttypes>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

namespace platform {

namespace common {

// Copies up to the terminating NUL or until the buffer is full; text past the capacity is dropped,
// never written beyond bytes_.
SafeText& SafeText::operator<<(const char* text) {
  while (*text && size_ < sizeof bytes_) bytes_[size_++] = *text++;
  return *this;
}

// The same cut at capacity as for C strings, but counted, so NUL bytes in data are copied too.
SafeText& SafeText::Append(const char* data, std::size_t count) {
  while (count-- > 0 && size_ < sizeof bytes_) bytes_[size_++] = *data++;
  return *this;
}

SafeText& SafeText::operator<<(long long value) {
  char digits[24];
  int n = 0;
  // Subtracting in unsigned arithmetic gives the magnitude even of LLONG_MIN, 9223372036854775808,
  // without the signed overflow of -value.
  unsigned long long magnitude =
      value < 0 ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
  // Digits come out least significant first and are appended in reverse below; do-while so that
  // zero still yields "0". Example: 120 fills '0','2','1' and appends "120".
  do {
    digits[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude > 0);
  // The sign goes in before any digit is appended.
  if (value < 0) *this << "-";
  while (n > 0) Append(&digits[--n], 1);
  return *this;
}

namespace {

// The signals of the C library at hand: Windows has only those of the C standard.
constexpr SignalName kSignalNames[] = {
    {SIGSEGV, "SIGSEGV", "Segmentation fault"},
    {SIGFPE, "SIGFPE", "Arithmetic exception"},
    {SIGILL, "SIGILL", "Illegal instruction"},
    {SIGABRT, "SIGABRT", "Aborted"},
    {SIGINT, "SIGINT", "Interrupt"},
    {SIGTERM, "SIGTERM", "Terminated"},
#ifdef SIGBUS
    {SIGBUS, "SIGBUS", "Bus error"},
#endif
#ifdef SIGQUIT
    {SIGQUIT, "SIGQUIT", "Quit"},
#endif
#ifdef SIGSYS
    {SIGSYS, "SIGSYS", "Bad system call"},
#endif
#ifdef SIGXCPU
    {SIGXCPU, "SIGXCPU", "CPU time limit exceeded"},
#endif
#ifdef SIGXFSZ
    {SIGXFSZ, "SIGXFSZ", "File size limit exceeded"},
#endif
#ifdef SIGHUP
    {SIGHUP, "SIGHUP", "Hangup"},
#endif
};

// Sixteen upper-case hex digits, zero-padded: address 0x1f0 reads 00000000000001F0. Allocates a
// std::string, so only ordinary code uses it.
std::string Hex(const void* p) {
  char text[32];
  std::snprintf(text, sizeof text, "%016" PRIXPTR, reinterpret_cast<std::uintptr_t>(p));
  return text;
}

}  // namespace

// First match in kSignalNames wins; an unlisted signal gets the static unknown entry, never a null
// reference.
const SignalName& NameOf(int signal) {
  static constexpr SignalName unknown{0, "signal", "Unknown signal"};
  for (const SignalName& entry : kSignalNames)
    if (entry.signal == signal) return entry;
  return unknown;
}

// The whole block is built in one buffer and goes to descriptor 2 in one WriteFully call; text
// beyond the buffer is cut, and a failed write is ignored.
void WriteFaultBlock(const char* module, int signal) {
  const SignalName& name = NameOf(signal);
  SafeText block;
  block << "\n" << FaultBlock::Module << module << "\n" << FaultBlock::Error << name.description << " ("
        << name.name << ")\n" << FaultBlock::Fatal << "\n" << FaultBlock::End << "\n" << FaultBlock::Unstable << "\n";
  (void)WriteFully(2, block.data(), block.size());
}

// Every named kind but Other returns its own exception class; Other leaves the switch for
// EExternal, named by fault.signal's number.
std::exception_ptr ExceptionOfKind(FaultKind kind, const FaultRecord& fault) {
  switch (kind) {
    case FaultKind::AccessViolation:
      return std::make_exception_ptr(EAccessViolation("Access violation at address " + Hex(fault.instruction) +
                                                      ". " + (fault.write ? "Write" : "Read") + " of address " +
                                                      Hex(fault.address)));
    case FaultKind::StackOverflow: return std::make_exception_ptr(EStackOverflow("Stack overflow"));
    case FaultKind::IntDivideByZero: return std::make_exception_ptr(EDivByZero("Division by zero"));
    case FaultKind::IntOverflow: return std::make_exception_ptr(EIntOverflow("Integer overflow"));
    case FaultKind::FloatInvalid: return std::make_exception_ptr(EInvalidOp("Invalid floating point operation"));
    case FaultKind::FloatZeroDivide:
      return std::make_exception_ptr(EZeroDivide("Floating point division by zero"));
    case FaultKind::FloatOverflow: return std::make_exception_ptr(EOverflow("Floating point overflow"));
    case FaultKind::FloatUnderflow: return std::make_exception_ptr(EUnderflow("Floating point underflow"));
    case FaultKind::Privilege: return std::make_exception_ptr(EPrivilege("Privileged instruction"));
    case FaultKind::Other: break;
  }
  return std::make_exception_ptr(EExternal("External exception " + std::to_string(fault.signal)));
}

// ---- last words ------------------------------------------------------------------------------
// Two slots: a registration fills the one not current and then makes it current; the fatal path
// marks the current slot as read while it writes from it, and a registration waits for such
// a reader before it fills that slot again. The fatal path itself never waits.

namespace {

// bytes holds the before text and then the after text back to back; beforeSize marks where the
// signal name goes between them.
struct LastWordsSlot {
  int fd = -1;
  std::size_t beforeSize = 0, afterSize = 0;
  char bytes[LastWordsCapacity];
};
LastWordsSlot lastWordsSlots[2];
std::atomic<int> currentLastWords{-1};  // index of the complete slot, -1 for none
// Per slot, the number of fatal paths writing from it at this moment.
std::atomic<int> lastWordsReaders[2]{};
// Serialises SetLastWords and ClearLastWords; the fatal path never takes it.
std::mutex lastWordsWriters;

}  // namespace

}  // namespace common

using namespace common;

// Example: "Access violation at address 0000000000401234. Read of address ..." becomes "... at
// address 0000000000401234 in Foo. Read ..."; a message without that text gets " at address X in
// Foo" appended, or just " at address X" when FunctionAt returns empty.
std::string FaultDescription(const FaultRecord& fault) {
  std::string text;
  try {
    std::rethrow_exception(ExceptionOfFault(fault));
  } catch (const std::exception& exception) {
    text = exception.what();
  }
  // "at address X" names the instruction; the function, where known, follows it.
  const std::string at = "at address " + Hex(fault.instruction);
  const std::string function = FunctionAt(fault.instruction);
  const std::string where = function.empty() ? at : at + " in " + function;
  if (const std::size_t found = text.find(at); found != std::string::npos)
    text.replace(found, at.size(), where);
  else
    text += " " + where;
  return text;
}

// Returns false for a negative fd or texts that together exceed LastWordsCapacity. The target is
// the slot not current: with none (-1) or slot 1 current it is 0, with slot 0 current it is 1.
bool SetLastWords(int fd, std::string_view before, std::string_view after) {
  if (fd < 0 || before.size() + after.size() > LastWordsCapacity) return false;
  std::lock_guard lock(lastWordsWriters);
  const int target = currentLastWords.load() == 0 ? 1 : 0;
  // Spins without sleeping while a fatal path counts itself a reader of the target slot.
  while (lastWordsReaders[target].load() > 0) {
    // A fatal path is writing from this slot: the process is about to end.
  }
  LastWordsSlot& slot = lastWordsSlots[target];
  slot.fd = fd;
  slot.beforeSize = before.size();
  slot.afterSize = after.size();
  std::memcpy(slot.bytes, before.data(), before.size());
  std::memcpy(slot.bytes + before.size(), after.data(), after.size());
  // Published only after both copies, so a reader loading the index sees either the old or the new
  // slot, each complete.
  currentLastWords.store(target);
  return true;
}

// A fatal path after this sees -1 and writes nothing; the slots' bytes stay as they were.
void ClearLastWords() {
  std::lock_guard lock(lastWordsWriters);
  currentLastWords.store(-1);
}

namespace {
bool WriteLastWordsNamed(const char* name);
}  // namespace

// The signal's short name, such as "SIGSEGV", is placed between before and after.
bool WriteLastWords(int signal) { return WriteLastWordsNamed(NameOf(signal).name); }

namespace {
bool WriteLastWordsNamed(const char* name) {
  // Holding both slots before reading the index: a registration that starts now waits for this
  // write, and one already filling a slot fills the one the index does not name.
  for (auto& readers : lastWordsReaders) readers.fetch_add(1);
  bool written = false;
  if (const int index = currentLastWords.load(); index >= 0) {
    const LastWordsSlot& slot = lastWordsSlots[index];
    SafeText record;
    // The record is before, the name, then after; SafeText's 64 bytes beyond LastWordsCapacity
    // hold the name, and a longer name is cut.
    record.Append(slot.bytes, slot.beforeSize) << name;
    record.Append(slot.bytes + slot.beforeSize, slot.afterSize);
    // Synced only after a complete write; the result is false both when nothing is registered and
    // when the write fails.
    written = WriteFully(slot.fd, record.data(), record.size());
    if (written) SyncDescriptor(slot.fd);
  }
  for (auto& readers : lastWordsReaders) readers.fetch_sub(1);
  return written;
}
}  // namespace

// ---- the end guard -----------------------------------------------------------------------------

namespace {

// Filled by StartEndGuard, cut at 512 bytes.
char endGuardLine[512];
std::size_t endGuardLineSize = 0;
// The exit status used when StartEndGuard has not set one.
int endGuardStatus = 1;
std::atomic<std::int64_t> endGuardDeadline{0};  // steady clock, nanoseconds; 0: not yet armed
std::atomic<std::int64_t> endGuardHardDeadline{0};  // set by HurryEndGuard; 0: none
std::atomic<std::int64_t> endGuardLastLife{0};      // the latest PostponeEndGuard
constexpr std::int64_t kQuietOnceHurriedNs =
    std::chrono::duration_cast<std::chrono::nanoseconds>(QuietOnceHurried).count();

std::int64_t SteadyNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Polls every 100 ms, so an end can come up to that much after its deadline. The supervisor is
// told, the line and the last words ("end-guard" in the name's place) are written, and the console
// is restored before std::_Exit, which runs no atexit handlers or destructors.
void WatchForTheEnd() {
  while (true) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const std::int64_t now = SteadyNanoseconds(), deadline = endGuardDeadline.load(),
                       hard = endGuardHardDeadline.load();
    // Once hurried, a program that stops showing life is not waited for until the hurried end.
    const std::int64_t lastLife = endGuardLastLife.load();
    // Example: hurried, with the last PostponeEndGuard longer than QuietOnceHurried ago, the
    // process ends before the hard deadline. A lastLife of 0 (never postponed) turns this rule
    // off.
    const bool quietOnceHurried = hard != 0 && lastLife != 0 && now - lastLife >= kQuietOnceHurriedNs;
    // With all three values 0 nothing is due: starting the guard alone never ends the process
    // until PostponeEndGuard or HurryEndGuard sets a deadline.
    const bool due = (deadline != 0 && now >= deadline) || (hard != 0 && now >= hard) || quietOnceHurried;
    if (!due) continue;
    TellSupervisorTheEndGuardEnds();
    (void)WriteFully(2, endGuardLine, endGuardLineSize);
    (void)WriteLastWordsNamed("end-guard");
    RestoreConsole();
    std::_Exit(endGuardStatus);
  }
}

}  // namespace

// The line and status are replaced on every call, even while the thread already runs; only the
// first call that succeeds starts the thread.
void StartEndGuard(std::string_view line, int status) {
  static std::atomic<bool> started{false};
  const std::size_t size = std::min(line.size(), sizeof endGuardLine);
  std::memcpy(endGuardLine, line.data(), size);
  endGuardLineSize = size;
  endGuardStatus = status;
  // exchange returns the previous value, so only one caller goes on to start the thread.
  if (started.exchange(true)) return;
  try {
    StartDetachedThread([](void*) { WatchForTheEnd(); }, nullptr);
  } catch (const std::system_error&) {
    started = false;  // no thread for it now: the program goes on unguarded, as it was
  }
}

// Each call replaces the deadline with now plus within, which can move it earlier as well as
// later, and records the moment for the quiet rule.
void PostponeEndGuard(std::chrono::milliseconds within) {
  const std::int64_t now = SteadyNanoseconds();
  endGuardLastLife.store(now);
  endGuardDeadline.store(now + std::chrono::duration_cast<std::chrono::nanoseconds>(within).count());
  ShowLifeToSupervisor();
}

// The hard deadline only ever moves earlier. The loop stores end when none is set or end is
// sooner; a failed compare_exchange_weak reloads current, and the loop stops once current is
// already sooner. Example: with a hard end 5 s away, Hurry(10 s) leaves it and Hurry(2 s) moves
// it.
void HurryEndGuard(std::chrono::milliseconds within) {
  const std::int64_t end = SteadyNanoseconds() + std::chrono::duration_cast<std::chrono::nanoseconds>(within).count();
  std::int64_t current = endGuardHardDeadline.load();
  while ((current == 0 || end < current) && !endGuardHardDeadline.compare_exchange_weak(current, end)) {
  }
}

// ---- stray faults ------------------------------------------------------------------------------

namespace {
std::atomic<bool> keepStrayFaults{false};
std::atomic<int> strayState{0};  // 0: none, 1: being written, 2: kept, 3: taken
StrayFault strayFault;
}  // namespace

void KeepStrayFaults(bool keep) { keepStrayFaults = keep; }
bool KeepsStrayFaults() { return keepStrayFaults; }

// Only the first fault is kept. The state leaves 0 once, so later calls, and calls while one is
// being copied, return at once; 2 is stored only after the copy is complete.
void KeepStrayFault(const StrayFault& fault) {
  int none = 0;
  if (!strayState.compare_exchange_strong(none, 1)) return;
  strayFault = fault;
  strayState.store(2);
}

// Succeeds at most once: 2 becomes 3, and since the state never returns to 0, no fault is kept
// after that either.
bool TakeStrayFault(StrayFault& fault) {
  int kept = 2;
  if (!strayState.compare_exchange_strong(kept, 3)) return false;
  fault = strayFault;
  return true;
}

// Read with fnstcw on x86; 0 on any other architecture.
std::uint16_t X87ControlWord() {
  std::uint16_t control = 0;
#if defined(__x86_64__) || defined(__i386__)
  asm volatile("fnstcw %0" : "=m"(control));
#endif
  return control;
}

// Read with stmxcsr on x86; 0 on any other architecture.
std::uint32_t Mxcsr() {
  std::uint32_t value = 0;
#if defined(__x86_64__) || defined(__i386__)
  asm volatile("stmxcsr %0" : "=m"(value));
#endif
  return value;
}

}  // namespace platform
