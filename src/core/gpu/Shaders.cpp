/*
 * Exposes two SPIR-V word arrays, included from generated files at build time, as read-only spans
 * over static storage.
 */
#include "core/gpu/Shaders.h"

namespace gpu::shaders {

namespace {
constexpr std::uint32_t MemoryWords[] =
#include "memory.comp.inc"
    ;
constexpr std::uint32_t ComputeWords[] =
#include "compute.comp.inc"
    ;
}  // namespace

std::span<const std::uint32_t> Memory() { return MemoryWords; }
std::span<const std::uint32_t> Compute() { return ComputeWords; }

}  // namespace gpu::shaders
