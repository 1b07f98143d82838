#pragma once
// Reference kernels: each test's work written plainly, beside which the benchmarks set the
// workers' timed parts. They share no code with the workers but the system's pseudo-random
// generator; only the work is the same (the same operations, genuine calls, the variables in
// memory where the work keeps them there).

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace reference {

// The quick sort: the recursive quicksort of list[L..R] with a copied middle pivot and
// byte-wise comparisons.
void QuickSort(std::vector<std::string>& list, int L, int R);

// Whetstone: 200 repetitions of the modules at loop scale 10, every variable a process-wide
// volatile, every statement in extended precision stored to double; the x87's functions. Needs
// the workers' floating-point environment. Returns module 11's X (about 0.8347).
double Whetstone();

// Fibonacci: 600000 chains of 40 genuine calls, polling halted after every chain. The chains made.
std::int64_t Fibonacci(const std::atomic<bool>& halted);

// Prime: 3999 byte flags on the stack, a hardware division for each of the 7994001 pairs and a
// poll of halted after every remainder. The number of flags left set (550).
int Prime(const std::atomic<bool>& halted);

// The cache test's 200 steps: the mixes every step, the string growth in steps 100 and 200, the
// file round trip in steps 60, 120 and 180 (its first file in folder1, its copy in folder2),
// polling halted as the test does. r of each mix, growth and round trip is drawn from the
// system's generator, as the test draws it. Folders end in a separator.
void Cache(const std::string& folder1, const std::string& folder2, const std::atomic<bool>& halted);

// What the memory test is set against: one half of the block copied onto the other and back,
// rounds times (every byte read once and written once per copy). Bytes read and written.
std::uint64_t CopyHalves(unsigned char* block, std::uint64_t bytes, int rounds);

}  // namespace reference
