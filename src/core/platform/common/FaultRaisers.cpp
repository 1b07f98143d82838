#include "core/platform/FaultRaisers.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace faults {

namespace {
int* volatile nullPointer = nullptr;
volatile int zero = 0;
volatile int one = 1;
volatile double zeroDouble = 0.0;
volatile double oneDouble = 1.0;
volatile double big = 1e308;
volatile long double zeroExtended = 0.0L;
volatile long double sink;
volatile std::size_t hugeSize = std::size_t(PTRDIFF_MAX) - 4096;
volatile char* volatile kept;
volatile std::uint64_t depthSink;
volatile std::size_t pageSize = 4096;
// In the first page, which no process maps, but not null itself: a null argument to memset is
// undefined before the library runs at all (the sanitizers stop there).
char* volatile firstPage = reinterpret_cast<char*>(16);
}  // namespace

void NullWrite() { *nullPointer = 1; }

void NullRead() { depthSink = std::uint64_t(*nullPointer); }

// A size the compiler cannot see, so that the library's routine runs rather than inline stores.
void LibraryNullWrite() { (void)std::memset(firstPage, 0, pageSize); }

void IntegerDivisionByZero() { depthSink = std::uint64_t(one / zero); }

void FloatInvalid() { oneDouble = zeroDouble / zeroDouble; }

void FloatZeroDivide() { oneDouble = oneDouble / zeroDouble; }

void FloatOverflow() { oneDouble = big * 1e10; }

void X87Invalid() {
  long double r;
  const long double z = zeroExtended;
  asm volatile("fdiv %%st(0), %%st(0)" : "=t"(r) : "0"(z));  // pending until the next wait
  sink = r;
}

volatile std::uint64_t bottomless = ~std::uint64_t(0);

__attribute__((noinline)) static std::uint64_t Recurse(std::uint64_t depth) {
  volatile char frame[512];
  frame[0] = static_cast<char>(depth);
  if (depth == bottomless) return 0;  // never: the stack ends first
  const std::uint64_t deeper = Recurse(depth + 1);
  asm volatile("" : : "r"(frame) : "memory");
  return deeper + frame[0];
}

void RunawayRecursion() { depthSink = Recurse(0); }

void AllocationFailure() {
#if defined(__SANITIZE_ADDRESS__)
  // AddressSanitizer's operator new ends the process on a request it cannot meet instead of
  // throwing std::bad_alloc; the allocator's own size check throws it without asking new.
  (void)std::allocator<char>().allocate(std::size_t(PTRDIFF_MAX) + 1);
#else
  char* block = new char[hugeSize];
  kept = block;
  delete[] block;
#endif
}

void IllegalInstruction() { asm volatile("ud2"); }

void Abort() { std::abort(); }

}  // namespace faults
