/*
 * Joins every file's kernel table into one list, built once on first use, and finds kernels in it
 * by name or by this CPU's support. It also formats words in hexadecimal and as bit lists.
 */
#include "core/sweep/Kernels.h"

#include <cinttypes>
#include <cstdio>

namespace sweep {

namespace {

std::vector<Kernel> Joined() {
  std::vector<Kernel> all;
  // The join order is the round order: integer, float, vector, crypto, memory.
  for (std::span<const Kernel> part :
       {IntegerKernels(), FloatKernels(), VectorKernels(), CryptoKernels(), MemoryKernels()})
    all.insert(all.end(), part.begin(), part.end());
  return all;
}

}  // namespace

std::span<const Kernel> AllKernels() {
  // A static local is built once, so the pointers handed out below stay valid for the whole run.
  static const std::vector<Kernel> all = Joined();
  return all;
}

const Kernel* KernelNamed(std::string_view name) {
  for (const Kernel& kernel : AllKernels())
    if (name == kernel.name) return &kernel;
  return nullptr;
}

std::vector<const Kernel*> AvailableKernels() {
  std::vector<const Kernel*> kernels;
  for (const Kernel& kernel : AllKernels())
    if (kernel.available()) kernels.push_back(&kernel);
  return kernels;
}

std::string Hex(std::uint64_t value) {
  char text[24];
  // "0x", sixteen digits and the terminator take 19 bytes.
  std::snprintf(text, sizeof text, "0x%016" PRIx64, value);
  return text;
}

std::string BitList(std::uint64_t mask) {
  std::string list;
  for (int bit = 0; bit < 64; ++bit)
    if (mask >> bit & 1) list += (list.empty() ? "" : ", ") + std::to_string(bit);
  return list;
}

}  // namespace sweep
