#pragma once
// TWhetstone: the floating-point test (step 4, field wMips): the Whetstone benchmark of
// Curnow and Wichmann, 200 repetitions with loop scale 10 per run.

#include <cstdint>

#include "core/workers/Contract.h"

class TWhetstone : public TThread {
 public:
  static constexpr int Step = 4;

  TWhetstone() = default;
  const char* ClassName() const override { return "TWhetstone"; }

  // The repetitions the last run of this process completed (for tests).
  static std::int32_t LastRunRepetitions();

  // A whole pass's benchmark and its check on the calling thread, for the confirmation of a
  // wrong result: true when the end state is wrong again.
  static bool ReplayPass();

 protected:
  void Execute() override;

 private:
  void Run();
};

// The benchmark's global variables, one set per thread: copies that run at once never share
// them, so each copy's end state is its own. volatile: every statement reads and writes them in
// memory, as the benchmark's cost model assumes. The benchmark reaches them through one
// reference per call: where the compiler emulates thread-local storage (Windows), every access
// by name would be a call.
namespace whetstone {
struct Variables {
  volatile double T, T1, T2;
  volatile double X1, X2, X3, X4, Y1;
  volatile double X, Y, Z;
  volatile double E1[5];  // E1[1..4]; E1[0] unused
  volatile std::int32_t J, K, L;
  volatile std::int32_t PassCounter;  // PA's
  volatile std::int32_t I, II;
  volatile std::int32_t N1, N2, N3, N4, N5, N6, N7, N8, N9, N10, N11;
};
// The calling thread's set.
Variables& ThreadVariables();

// The benchmark body (steps 3 and 4 of the run), as the run executes it: II repetitions of the
// modules; returns the repetitions made. afterModule, when given, is called after each module
// (1 to 11, no 5) of every repetition, for tests that look at what each module leaves.
std::int32_t Benchmark(void (*afterModule)(int module) = nullptr);

// The checked result of a whole run of Benchmark on this thread: throws WrongResultError unless
// J, K, L, E1[1..4] and X hold bit for bit the known end state.
void CheckEndState();

// The library functions in extended precision, on the x87: sine and cosine give 0
// for an argument the processor does not accept; arctan is atan(x / 1.0); exp is 2^(x * log2 e).
long double Sin(long double x);
long double Cos(long double x);
long double ArcTan(long double x);
long double Exp(long double x);
long double Ln(long double x);
long double Sqrt(long double x);
}  // namespace whetstone
