#pragma once
// The shaders of the graphics card's tests, as SPIR-V compiled at build time.

#include <cstdint>
#include <span>

namespace gpu::shaders {

std::span<const std::uint32_t> Memory();   // shaders/memory.comp
std::span<const std::uint32_t> Compute();  // shaders/compute.comp

}  // namespace gpu::shaders
