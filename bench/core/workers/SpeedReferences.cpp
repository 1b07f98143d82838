/*
 * Plain reference kernels for the speed benchmarks: a quick sort, an x87 Whetstone pass, Fibonacci
 * recursion chains, a division-based prime sieve, a string-mixing and file round-trip load, and a
 * memory copy. Where a kernel takes the halted flag it polls it with relaxed loads and stops at
 * its next check. Volatile globals, sinks and empty asm statements keep the results observable so
 * the work is not optimised away. The Whetstone state is file-scope and shared by Whetstone and
 * its helpers PA, P3 and P0.
 */
#include "SpeedReferences.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "core/workers/Random.h"

namespace reference {

// ---- quick sort --------------------------------------------------------------------------------

void QuickSort(std::vector<std::string>& list, int L, int R) {
  int I = L, J = R;
  // The pivot is copied, not referenced, because the swaps below may move the middle element.
  const std::string P = list[std::size_t((L + R) / 2)];
  while (I <= J) {
    while (list[std::size_t(I)] < P) ++I;
    while (P < list[std::size_t(J)]) --J;
    // Swapping and stepping past elements equal to the pivot makes both indices advance, so the
    // scans stop even on duplicates; the loop ends with J < I.
    if (I <= J) list[std::size_t(I++)].swap(list[std::size_t(J--)]);
  }
  // Ranges of zero or one element are not recursed into.
  if (L < J) QuickSort(list, L, J);
  if (I < R) QuickSort(list, I, R);
}

// ---- Whetstone ---------------------------------------------------------------------------------

namespace {

using LD = long double;

// Volatile makes every read and write go through memory, as the classic benchmark's globals do.
volatile double T, T1, T2, X1, X2, X3, X4, Y1, X, Y, Z;
volatile double E1[5];
volatile std::int32_t J, K, L, PassCount;

// The x87's own instructions; an angle out of fsin's and fcos's range gives 0.
LD X87Sin(LD x) {
  LD r;
  // fnstsw copies the status word; bit 0x400 is C2, set when the operand is out of range, and then
  // the unchanged operand is popped and replaced by zero.
  asm("fsin; fnstsw %%ax; testw $0x400, %%ax; jz 1f; fstp %%st(0); fldz; 1:" : "=t"(r) : "0"(x) : "ax", "cc");
  return r;
}
LD X87Cos(LD x) {
  LD r;
  asm("fcos; fnstsw %%ax; testw $0x400, %%ax; jz 1f; fstp %%st(0); fldz; 1:" : "=t"(r) : "0"(x) : "ax", "cc");
  return r;
}
LD X87Atan(LD x) {  // atan(x / 1)
  LD r;
  // fpatan computes atan(st1 / st0), here x over the 1.0 just pushed.
  asm("fld1; fpatan" : "=t"(r) : "0"(x) : "st(1)");
  return r;
}
LD X87Exp(LD x) {  // 2^(x log2 e), split into its integer and fractional powers
  LD r;
  // Example: x times log2 e splits into an integer n (frndint) and a fraction f; f2xm1 gives 2^f -
  // 1, one is added back, and fscale multiplies by 2^n.
  asm("fldl2e; fmulp; fld %%st(0); frndint; fxch; fsub %%st(1), %%st; f2xm1; fld1; faddp; fscale; fstp %%st(1)"
      : "=t"(r) : "0"(x) : "st(1)", "st(2)");
  return r;
}
LD X87Ln(LD x) {
  LD r;
  // fyl2x computes y * log2(x) with y = ln 2, which is ln x.
  asm("fldln2; fxch; fyl2x" : "=t"(r) : "0"(x) : "st(1)");
  return r;
}
LD X87Sqrt(LD x) {
  LD r;
  asm("fsqrt" : "=t"(r) : "0"(x));
  return r;
}

// Six rounds of the four-element mix; the last element is divided by T2 rather than multiplied by
// T.
__attribute__((noinline, noclone)) void PA(volatile double* E) {
  PassCount = 0;
  do {
    // The long double casts keep each sum in extended precision until the store rounds it to
    // double.
    E[1] = double((LD(E[1]) + E[2] + E[3] - E[4]) * T);
    E[2] = double((LD(E[1]) + E[2] - E[3] + E[4]) * T);
    E[3] = double((LD(E[1]) - E[2] + E[3] + E[4]) * T);
    E[4] = double((-LD(E[1]) + E[2] + E[3] + E[4]) / T2);
    PassCount = PassCount + 1;
  } while (PassCount < 6);
}

__attribute__((noinline, noclone)) void P3(double x, double y, volatile double* z) {
  X1 = x;
  Y1 = y;
  X1 = double((LD(X1) + Y1) * T);
  Y1 = double((LD(X1) + Y1) * T);
  *z = double((LD(X1) + Y1) / T2);
}

// With J = 1, K = 2, L = 3 this copies E1[2] to E1[1], E1[3] to E1[2], then the new E1[1] to
// E1[3].
__attribute__((noinline, noclone)) void P0() {
  E1[J] = E1[K];
  E1[K] = E1[L];
  E1[L] = E1[J];
}

}  // namespace

double Whetstone() {
  T = 0.499975;
  T1 = 0.50025;
  T2 = 2.0;
  volatile std::int32_t I = 10, II = 200;
  for (std::int32_t rep = 1; rep <= II; ++rep) {
    // N1 and N10 are zero, so those two modules run no iterations.
    volatile std::int32_t N1 = 0, N2 = 12 * I, N3 = 14 * I, N4 = 345 * I, N6 = 210 * I, N7 = 32 * I,
                          N8 = 899 * I, N9 = 616 * I, N10 = 0, N11 = 93 * I;
    X1 = 1.0; X2 = -1.0; X3 = -1.0; X4 = -1.0;
    for (std::int32_t i = 1; i <= N1; ++i) {
      X1 = double((LD(X1) + X2 + X3 - X4) * T);
      X2 = double((LD(X1) + X2 - X3 + X4) * T);
      X3 = double((LD(X1) - X2 + X3 + X4) * T);
      X4 = double((-LD(X1) + X2 + X3 + X4) * T);
    }
    E1[1] = 1.0; E1[2] = -1.0; E1[3] = -1.0; E1[4] = -1.0;
    for (std::int32_t i = 1; i <= N2; ++i) {
      E1[1] = double((LD(E1[1]) + E1[2] + E1[3] - E1[4]) * T);
      E1[2] = double((LD(E1[1]) + E1[2] - E1[3] + E1[4]) * T);
      E1[3] = double((LD(E1[1]) - E1[2] + E1[3] + E1[4]) * T);
      E1[4] = double((-LD(E1[1]) + E1[2] + E1[3] + E1[4]) * T);
    }
    for (std::int32_t i = 1; i <= N3; ++i) PA(E1);
    J = 1;
    for (std::int32_t i = 1; i <= N4; ++i) {
      // Jumps, as the module says: written as conditional expressions, these became conditional
      // moves, each waiting for the store before it, and the kernel took a tenth longer.
      if (J == 1) J = 2; else J = 3;
      if (J > 2) J = 0; else J = 1;
      // Trace: from J = 1 the three tests give 2, 1, 0; from J = 0 they give 3, 0, 1, so J
      // alternates between 0 and 1.
      if (J < 1) J = 1; else J = 0;
    }
    J = 1; K = 2; L = 3;
    for (std::int32_t i = 1; i <= N6; ++i) {
      // From J = 1, K = 2, L = 3 the values return to 1, 2, 3 every time, so E1[1] and E1[2] both
      // receive 6.
      J = J * (K - J) * (L - K);
      K = L * K - (L - J) * K;
      L = (L - K) * (K + J);
      E1[L - 1] = double(J + K + L);
      E1[K - 1] = double(J * K * L);
    }
    X = 0.5; Y = 0.5;
    for (std::int32_t i = 1; i <= N7; ++i) {
      X = double(T * X87Atan(X87Cos(X) * (X87Sin(X) * T2) / (X87Cos(LD(X) - Y) + X87Cos(LD(X) + Y) - 1.0L)));
      Y = double(T * X87Atan(X87Cos(Y) * (X87Sin(Y) * T2) / (X87Cos(LD(X) - Y) + X87Cos(LD(X) + Y) - 1.0L)));
    }
    X = 1.0; Y = 1.0; Z = 1.0;
    for (std::int32_t i = 1; i <= N8; ++i) P3(X, Y, &Z);
    J = 1; K = 2; L = 3;
    E1[1] = 1.0; E1[2] = 2.0; E1[3] = 3.0;
    for (std::int32_t i = 1; i <= N9; ++i) P0();
    J = 2; K = 3;
    for (std::int32_t i = 1; i <= N10; ++i) {
      J = J + K;
      K = J + K;
      J = K - J;
      K = K - J - J;
    }
    X = 0.75;
    // Each step is sqrt(exp(ln X / T1)).
    for (std::int32_t i = 1; i <= N11; ++i) X = double(X87Sqrt(X87Exp(X87Ln(X) / T1)));
  }
  return X;
}

// ---- Fibonacci ---------------------------------------------------------------------------------

}  // namespace reference

// External linkage and no clone, so that the compiler cannot specialise it for its one caller;
// the empty statement after the call keeps it from becoming a jump. Laid out as the worker's
// step: the call on the straight path (39 of 40 invocations recurse) and on a cache line of its
// own, since where such a small recursive step lies changes its speed.
__attribute__((noinline, noclone, aligned(64))) void ReferenceFibonacciStep(std::int32_t a, std::int32_t b,
                                                                            std::int32_t depth, std::int32_t limit) {
  // Called with depth 1 and limit 40, a chain recurses 39 times.
  if (depth < limit) [[likely]] {
    ReferenceFibonacciStep(b, a + b, depth + 1, limit);
    asm volatile("");
  }
}

namespace reference {

std::int64_t Fibonacci(const std::atomic<bool>& halted) {
  std::int64_t chains = 0;
  // Up to 600000 chains; the flag is checked only after each whole chain, and the count returned
  // is the chains completed.
  for (std::int32_t n = 600000; n != 0; --n) {
    ReferenceFibonacciStep(1, 1, 1, 40);
    ++chains;
    if (halted.load(std::memory_order_relaxed)) break;
  }
  return chains;
}

// ---- prime -------------------------------------------------------------------------------------

int Prime(const std::atomic<bool>& halted) {
  std::uint8_t flags[4001];
  for (int k = 2; k <= 4000; ++k) flags[k] = 1;
  for (std::int32_t i = 2; i <= 4000; ++i) {
    std::int32_t divisor = i;
    // The empty asm hides the divisor's value, so the modulo below cannot be turned into a
    // multiplication.
    asm("" : "+r"(divisor));  // a divisor the compiler cannot know: a hardware division
    for (std::int32_t j = i + 1; j <= 4000; ++j) {
      if (j % divisor == 0) flags[j] = 0;
      // This break leaves only the inner loop; once halted, each later inner loop stops after one
      // test.
      if (halted.load(std::memory_order_relaxed)) break;
    }
  }
  asm volatile("" : : "r"(flags) : "memory");  // the flags are written, not only computed
  int set = 0;
  // Returns how many of 2..4000 kept their flag.
  for (int k = 2; k <= 4000; ++k) set += flags[k];
  return set;
}

// ---- cache -------------------------------------------------------------------------------------

namespace {

volatile std::int64_t mixSink;  // where each mix's numbers go, so that they are computed

// Keeps the fractional part and reduces the rounded integer modulo m: 5000.25 with m = 3213 gives
// 0.25 + 1787 = 1787.25.
double Fold(double v, std::int64_t m) { return v - std::trunc(v) + double(std::llrint(v) % m); }

void Mix(std::int32_t r, const std::atomic<bool>& halted) {
  std::string S1 = "yjyj78jyw3g54g54ssr6s56", S2 = "g5w4g5j7y";
  std::int32_t a = 787, b = 46;
  std::uint32_t c = 41, d = 7;
  double x = 0.4324324, y = 32.432535;
  // Between 200 and 209 rounds, depending on r.
  const std::int32_t n = r % 10 + 200;
  for (std::int32_t i = 1; i <= n && !halted.load(std::memory_order_relaxed); ++i) {
    a = i + a - r;
    S1 = S1 + S2 + std::to_string(r ^ i);
    // i % 32 keeps the shift below the width of the 32-bit value.
    c = (c ^ std::uint32_t(r)) << (i % 32);
    x = x / i * (r ^ i);
    S2 = std::to_string(r + i) + S1 + S2;
    b = (b + a) ^ r;
    d = (c >> (d % 32)) + std::uint32_t(i);
    y = (1.0 / i + y) - i;
    std::swap(S1, S2), std::swap(a, b), std::swap(c, d), std::swap(x, y);
    // resize caps the strings' growth, padding with zero bytes when a string is shorter.
    S1.resize(1235);
    S2.resize(2225);
    a %= 2345, b %= 2367, c %= 7342, d %= 3525;
    x = Fold(x, 3213), y = Fold(y, 1462);
  }
  mixSink = a + b + std::int64_t(c) + d + std::llrint(x + y) + std::int64_t(S1.size() + S2.size());
}

void Grow(std::int32_t r, const std::atomic<bool>& halted) {
  std::string A = "78kyjh", B = "NHYrfes\xA4" "FxgH/";
  for (std::int32_t i = 1; i <= 11 && !halted.load(std::memory_order_relaxed); ++i) {
    A = B + A + std::to_string(r + i);
    B = A + std::to_string(r ^ i) + B;
  }
  mixSink = std::int64_t(A.size() + B.size());
}

std::string ReadAll(const std::string& path) {
  std::string text;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    char piece[4096];
    // Reads 4096-byte pieces until fread returns 0; a file that cannot be opened gives empty text.
    for (std::size_t n; (n = std::fread(piece, 1, sizeof piece, f)) > 0;) text.append(piece, n);
    std::fclose(f);
  }
  return text;
}

void WriteAll(const std::string& path, const std::string& text) {
  // The x mode refuses to open an existing file, so nothing is written then; the removals in
  // RoundTrip come before the first write.
  if (std::FILE* f = std::fopen(path.c_str(), "wbx")) {
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
}

void RoundTrip(const std::string& folder1, const std::string& folder2, const std::atomic<bool>& halted) {
  Reseed();
  const std::uint32_t r = RandomBelow(1000);
  std::vector<std::string> lines;
  for (std::uint32_t i = 1; i <= 48; ++i) {
    // Each line is a number followed by one byte of value (r + i) % 256.
    lines.push_back(std::to_string(r ^ i) + char((r + i) % 256));
    if (halted.load(std::memory_order_relaxed)) break;
  }
  const std::string name = "KVT6_Ref_" + std::to_string(r) + ".tmp";
  const std::string f1 = folder1 + name, f2 = folder2 + name;
  std::remove(f1.c_str());
  std::remove(f2.c_str());
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  WriteAll(f1, text);
  // Read back and split at CR, LF or CR LF.
  const std::string back = ReadAll(f1);
  std::vector<std::string> read;
  std::size_t start = 0;
  for (std::size_t i = 0; i < back.size(); ++i) {
    if (back[i] != '\r' && back[i] != '\n') continue;
    read.push_back(back.substr(start, i - start));
    // A CR directly followed by LF counts as a single line end.
    if (back[i] == '\r' && i + 1 < back.size() && back[i + 1] == '\n') ++i;
    start = i + 1;
  }
  // A last line without a line end is kept as well.
  if (start < back.size()) read.push_back(back.substr(start));
  WriteAll(f2, ReadAll(f1));
  std::remove(f1.c_str());
  std::remove(f2.c_str());
}

}  // namespace

void Cache(const std::string& folder1, const std::string& folder2, const std::atomic<bool>& halted) {
  // Over 200 rounds: Mix each round after a reseed, Grow at rounds 100 and 200, RoundTrip at
  // rounds 60, 120 and 180.
  for (int i = 1; i <= 200 && !halted.load(std::memory_order_relaxed); ++i) {
    if (i % 100 == 0) {
      Reseed();
      Grow(std::int32_t(RandomBelow(1000)), halted);
    }
    Reseed();
    Mix(std::int32_t(RandomBelow(1000)), halted);
    if (i % 60 == 0) RoundTrip(folder1, folder2, halted);
  }
}

// ---- memory ------------------------------------------------------------------------------------

std::uint64_t CopyHalves(unsigned char* block, std::uint64_t bytes, int rounds) {
  // With an odd size the last byte is never copied.
  const std::uint64_t half = bytes / 2;
  for (int k = 0; k < rounds; ++k) {
    std::memcpy(block + half, block, half);
    std::memcpy(block, block + half, half);
  }
  asm volatile("" : : "r"(block) : "memory");
  // Each round copies half twice, reading and writing it each time: 4 * half bytes per round.
  return 4 * half * std::uint64_t(rounds);
}

}  // namespace reference
