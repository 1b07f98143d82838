#version 450
// The compute bench's reference: the compute load's chains of fused multiply-adds alone, from
// start values made of the invocation's number, with one sum written so that they are kept.

layout(local_size_x = 64) in;

layout(std430, binding = 0) writeonly buffer Sums { vec4 sums[]; };

layout(push_constant) uniform Load {
  uint rounds;
  uint unused;
  float two, minusOne, half_;
} load;

void main() {
  const float start = 1.0 + float(gl_GlobalInvocationID.x & 1023u) / 1024.0;
  precise vec4 x0 = vec4(start), x1 = x0 + 0.125, x2 = x0 + 0.25, x3 = x0 + 0.375;
  const vec4 a = vec4(load.two), b = vec4(load.minusOne), h = vec4(load.half_);
  for (uint r = 0u; r < load.rounds; ++r) {
    x0 = fma(x0, a, b); x1 = fma(x1, a, b); x2 = fma(x2, a, b); x3 = fma(x3, a, b);
    x0 = fma(x0, h, h); x1 = fma(x1, h, h); x2 = fma(x2, h, h); x3 = fma(x3, h, h);
  }
  sums[gl_GlobalInvocationID.x] = x0 + x1 + x2 + x3;
}
