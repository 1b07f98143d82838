#include "core/workers/Whetstone.h"

#include <atomic>

#include "core/workers/Protected.h"
#include "core/workers/ResultCheck.h"
#include "core/workers/TestState.h"

namespace whetstone {

namespace {
thread_local Variables threadVariables;
}  // namespace

Variables& ThreadVariables() { return threadVariables; }

using LD = long double;

// ---- the x87 library functions -------------------------------------------------------------

// fsin or fcos; an argument out of the instruction's range (C2 set) gives 0 instead of the
// argument left on the stack.
#define KELVARA_X87_TRIG(instruction)            \
  long double r;                                 \
  asm(instruction "\n\t"                         \
      "fnstsw %%ax\n\t"                          \
      "testw $0x400, %%ax\n\t"                   \
      "jz 1f\n\t"                                \
      "fstp %%st(0)\n\t"                         \
      "fldz\n"                                   \
      "1:"                                       \
      : "=t"(r)                                  \
      : "0"(x)                                   \
      : "ax", "cc");                             \
  return r;

long double Sin(long double x) { KELVARA_X87_TRIG("fsin") }
long double Cos(long double x) { KELVARA_X87_TRIG("fcos") }

#undef KELVARA_X87_TRIG

long double ArcTan(long double x) {
  long double r;
  // fld1 pushes one register above x: st(1) is clobbered so that the compiler keeps it free.
  asm("fld1\n\t"
      "fpatan"
      : "=t"(r)
      : "0"(x)
      : "st(1)");
  return r;
}

long double Exp(long double x) {
  long double r;
  asm("fldl2e\n\t"
      "fmulp\n\t"            // y = x * log2 e
      "fld %%st(0)\n\t"
      "frndint\n\t"          // n = round(y), y
      "fxch\n\t"             // y, n
      "fsub %%st(1), %%st\n\t"  // f = y - n, n
      "f2xm1\n\t"            // 2^f - 1, n
      "fld1\n\t"
      "faddp\n\t"            // 2^f, n
      "fscale\n\t"           // 2^f * 2^n, n
      "fstp %%st(1)"
      : "=t"(r)
      : "0"(x)
      : "st(1)", "st(2)");  // at most two registers above x are in use
  return r;
}

long double Ln(long double x) {
  long double r;
  // fldln2 pushes one register above x: st(1) is clobbered so that the compiler keeps it free.
  asm("fldln2\n\t"
      "fxch\n\t"
      "fyl2x"
      : "=t"(r)
      : "0"(x)
      : "st(1)");
  return r;
}

long double Sqrt(long double x) {
  long double r;
  asm("fsqrt" : "=t"(r) : "0"(x));
  return r;
}

// ---- the procedures ----------------------------------------------------------------------------

namespace {

__attribute__((noinline, noclone)) void PA(volatile double* E, Variables& v) {
  v.PassCounter = 0;
  do {
    E[1] = static_cast<double>((static_cast<LD>(E[1]) + E[2] + E[3] - E[4]) * v.T);
    E[2] = static_cast<double>((static_cast<LD>(E[1]) + E[2] - E[3] + E[4]) * v.T);
    E[3] = static_cast<double>((static_cast<LD>(E[1]) - E[2] + E[3] + E[4]) * v.T);
    E[4] = static_cast<double>((-static_cast<LD>(E[1]) + E[2] + E[3] + E[4]) / v.T2);
    v.PassCounter = v.PassCounter + 1;
  } while (v.PassCounter < 6);
}

__attribute__((noinline, noclone)) void P3(double x, double y, volatile double* z, Variables& v) {
  v.X1 = x;
  v.Y1 = y;
  v.X1 = static_cast<double>((static_cast<LD>(v.X1) + v.Y1) * v.T);
  v.Y1 = static_cast<double>((static_cast<LD>(v.X1) + v.Y1) * v.T);
  *z = static_cast<double>((static_cast<LD>(v.X1) + v.Y1) / v.T2);
}

__attribute__((noinline, noclone)) void P0(Variables& v) {
  v.E1[v.J] = v.E1[v.K];
  v.E1[v.K] = v.E1[v.L];
  v.E1[v.L] = v.E1[v.J];
}

LD TrigStep(LD angle, Variables& v) {
  const LD A = Sin(angle) * static_cast<LD>(v.T2);
  const LD B = Cos(angle) * A;
  const LD C = Cos(static_cast<LD>(v.X) + v.Y);
  const LD D = Cos(static_cast<LD>(v.X) - v.Y) + C - 1.0L;
  return static_cast<LD>(v.T) * ArcTan(B / D);
}

}  // namespace

std::int32_t Benchmark(void (*afterModule)(int module)) {
  Variables& v = ThreadVariables();
  const auto after = [afterModule](int module) {
    if (afterModule) afterModule(module);
  };
  v.T = 0.499975;
  v.T1 = 0.50025;
  v.T2 = 2.0;
  v.I = 10;
  v.II = 200;
  std::int32_t repetition = 1;
  for (; repetition <= v.II; ++repetition) {
    v.N1 = 0;
    v.N2 = 12 * v.I;
    v.N3 = 14 * v.I;
    v.N4 = 345 * v.I;
    v.N5 = 0;
    v.N6 = 210 * v.I;
    v.N7 = 32 * v.I;
    v.N8 = 899 * v.I;
    v.N9 = 616 * v.I;
    v.N10 = 0;
    v.N11 = 93 * v.I;

    // Module 1: simple variables.
    v.X1 = 1.0;
    v.X2 = -1.0;
    v.X3 = -1.0;
    v.X4 = -1.0;
    for (std::int32_t n = 1; n <= v.N1; ++n) {
      v.X1 = static_cast<double>((static_cast<LD>(v.X1) + v.X2 + v.X3 - v.X4) * v.T);
      v.X2 = static_cast<double>((static_cast<LD>(v.X1) + v.X2 - v.X3 + v.X4) * v.T);
      v.X3 = static_cast<double>((static_cast<LD>(v.X1) - v.X2 + v.X3 + v.X4) * v.T);
      v.X4 = static_cast<double>((-static_cast<LD>(v.X1) + v.X2 + v.X3 + v.X4) * v.T);
    }

    after(1);

    // Module 2: array elements.
    v.E1[1] = 1.0;
    v.E1[2] = -1.0;
    v.E1[3] = -1.0;
    v.E1[4] = -1.0;
    for (std::int32_t n = 1; n <= v.N2; ++n) {
      v.E1[1] = static_cast<double>((static_cast<LD>(v.E1[1]) + v.E1[2] + v.E1[3] - v.E1[4]) * v.T);
      v.E1[2] = static_cast<double>((static_cast<LD>(v.E1[1]) + v.E1[2] - v.E1[3] + v.E1[4]) * v.T);
      v.E1[3] = static_cast<double>((static_cast<LD>(v.E1[1]) - v.E1[2] + v.E1[3] + v.E1[4]) * v.T);
      v.E1[4] = static_cast<double>((-static_cast<LD>(v.E1[1]) + v.E1[2] + v.E1[3] + v.E1[4]) * v.T);
    }

    after(2);

    // Module 3: array as parameter.
    for (std::int32_t n = 1; n <= v.N3; ++n) PA(v.E1, v);

    after(3);

    // Module 4: conditional jumps.
    v.J = 1;
    for (std::int32_t n = 1; n <= v.N4; ++n) {
      if (v.J == 1) v.J = 2; else v.J = 3;
      if (v.J > 2) v.J = 0; else v.J = 1;
      if (v.J < 1) v.J = 1; else v.J = 0;
    }

    after(4);

    // Module 5 does not exist. Module 6: integer arithmetic.
    v.J = 1;
    v.K = 2;
    v.L = 3;
    for (std::int32_t n = 1; n <= v.N6; ++n) {
      v.J = v.J * (v.K - v.J) * (v.L - v.K);
      v.K = v.L * v.K - (v.L - v.J) * v.K;
      v.L = (v.L - v.K) * (v.K + v.J);
      v.E1[v.L - 1] = static_cast<double>(v.J + v.K + v.L);
      v.E1[v.K - 1] = static_cast<double>(v.J * v.K * v.L);
    }

    after(6);

    // Module 7: trigonometric functions.
    v.X = 0.5;
    v.Y = 0.5;
    for (std::int32_t n = 1; n <= v.N7; ++n) {
      v.X = static_cast<double>(TrigStep(v.X, v));
      v.Y = static_cast<double>(TrigStep(v.Y, v));
    }

    after(7);

    // Module 8: procedure calls.
    v.X = 1.0;
    v.Y = 1.0;
    v.Z = 1.0;
    for (std::int32_t n = 1; n <= v.N8; ++n) P3(v.X, v.Y, &v.Z, v);

    after(8);

    // Module 9: array references.
    v.J = 1;
    v.K = 2;
    v.L = 3;
    v.E1[1] = 1.0;
    v.E1[2] = 2.0;
    v.E1[3] = 3.0;
    for (std::int32_t n = 1; n <= v.N9; ++n) P0(v);

    after(9);

    // Module 10: integer arithmetic.
    v.J = 2;
    v.K = 3;
    for (std::int32_t n = 1; n <= v.N10; ++n) {
      v.J = v.J + v.K;
      v.K = v.J + v.K;
      v.J = v.K - v.J;
      v.K = v.K - v.J - v.J;
    }

    after(10);

    // Module 11: standard functions.
    v.X = 0.75;
    for (std::int32_t n = 1; n <= v.N11; ++n)
      v.X = static_cast<double>(Sqrt(Exp(Ln(static_cast<LD>(v.X)) / static_cast<LD>(v.T1))));
    after(11);
  }
  return repetition - 1;
}

// The known end state of Benchmark. J, K and L follow by hand from modules 9 and 10 (module 9
// sets 1, 2, 3 and P0 leaves them; module 10 sets J = 2, K = 3 and runs no step, N10 = 0). E1
// comes from the exact operations of modules 2, 3, 6 and 9, X from module 11's x87 logarithm,
// exponential and square root; their bits were printed once from a run of Benchmark in the
// workers' floating-point environment on an x86-64 processor, and WhetstoneCheckTest compares a
// fresh run with them.
namespace {
constexpr std::int32_t EndJ = 2, EndK = 3, EndL = 3;
constexpr std::uint64_t EndE1[5] = {0, 0x4008000000000000ull /* 3 */, 0x4000000000000000ull /* 2 */,
                                    0x4008000000000000ull /* 3 */,
                                    0xbff1a64a25ec6d09ull /* -1.103098056925605 */};
constexpr std::uint64_t EndX = 0x3feab59476addc95ull;  // 0.83466551951905166
}  // namespace

void CheckEndState() {
  const Variables& v = ThreadVariables();
  workers::ExpectEqual("Whetstone end state J", EndJ, std::uint64_t(v.J));
  workers::ExpectEqual("Whetstone end state K", EndK, std::uint64_t(v.K));
  workers::ExpectEqual("Whetstone end state L", EndL, std::uint64_t(v.L));
  static const char* const names[5] = {"", "Whetstone end state E1[1] (bits)", "Whetstone end state E1[2] (bits)",
                                       "Whetstone end state E1[3] (bits)", "Whetstone end state E1[4] (bits)"};
  for (int k = 1; k <= 4; ++k) workers::ExpectEqual(names[k], EndE1[k], workers::Bits(v.E1[k]), true);
  workers::ExpectEqual("Whetstone end state X (bits)", EndX, workers::Bits(v.X), true);
}

}  // namespace whetstone

namespace {
std::atomic<std::int32_t> lastRunRepetitions{0};
}

std::int32_t TWhetstone::LastRunRepetitions() { return lastRunRepetitions.load(); }

bool TWhetstone::ReplayPass() {
  (void)whetstone::Benchmark();
  return workers::WrongResultIn(&whetstone::CheckEndState);
}

void TWhetstone::Execute() {
  workers::RunGuarded(*this, [this] { Run(); }, [] { ReportScore(Step); });
}

void TWhetstone::Run() {
  using namespace whetstone;
  const PassTimer timer;
  ResultCell(Step).store(-1.0);
  RequestRandomPriority();
  const bool ran = workers::ProtectedPart(*this, [&] {
    RunInjectedFault(TakeInjectedFault(ClassName(), FaultSite::ProtectedPart));
    lastRunRepetitions.store(Benchmark());
    const Variables& v = ThreadVariables();
    const LD result = static_cast<LD>(v.I) * 100.0L * static_cast<LD>(v.II) /
                      (static_cast<LD>(timer.Milliseconds()) / 1000.0L) / 1000.0L;
    ResultCell(Step).store(static_cast<double>(result));
  });
  if (ResultChecking() && ran) CheckEndState();
  ReportScore(Step);
}
