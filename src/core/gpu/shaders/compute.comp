#version 450
// The compute load: chains of fused multiply-adds whose answer is known. Every lane starts from
// x in [1, 2) and every round is y = 2x - 1 then x = y/2 + 1/2, both exact in binary floating
// point, so after any number of rounds each lane holds its start value bit for bit. Four
// independent chains of four lanes per invocation keep the device's FMA units busy.

layout(local_size_x = 64) in;

layout(std430, binding = 0) readonly buffer Starts { vec4 starts[]; };
layout(std430, binding = 1) buffer Ends { vec4 ends[]; };

layout(push_constant) uniform Load {
  uint rounds;
  uint flipLane;  // the tests' seam: this lane's sign is flipped before it is written; ~0u: none
  float two, minusOne, half_;  // given, so that the compiler cannot fold the chains away
} load;

void main() {
  const uint base = gl_GlobalInvocationID.x * 4u;
  precise vec4 x0 = starts[base], x1 = starts[base + 1u], x2 = starts[base + 2u], x3 = starts[base + 3u];
  const vec4 a = vec4(load.two), b = vec4(load.minusOne), h = vec4(load.half_);
  for (uint r = 0u; r < load.rounds; ++r) {
    x0 = fma(x0, a, b); x1 = fma(x1, a, b); x2 = fma(x2, a, b); x3 = fma(x3, a, b);
    x0 = fma(x0, h, h); x1 = fma(x1, h, h); x2 = fma(x2, h, h); x3 = fma(x3, h, h);
  }
  ends[base] = x0; ends[base + 1u] = x1; ends[base + 2u] = x2; ends[base + 3u] = x3;
  if (load.flipLane / 16u == gl_GlobalInvocationID.x) {
    const uint vector = load.flipLane / 4u, lane = load.flipLane % 4u;
    ends[vector][lane] = -ends[vector][lane];
  }
}
