#version 450
// The video-memory test's passes over one block: fill it with a pattern, check it against the
// pattern (and write the inverse where asked), or flip bits of one word (the tests' seam between
// a fill and its check). Mismatches are counted and the first ones recorded.

layout(local_size_x = 256) in;

layout(std430, binding = 0) buffer Block { uint words[]; };
layout(std430, binding = 1) buffer Errors {
  uint count;
  uint capacity;
  uint unused0, unused1;
  uvec4 records[];  // word index in the block, expected, found, pattern
};

const uint Fill = 0u, CheckPattern = 1u, CheckAndInvert = 2u, Flip = 3u;
const uint WalkingOnes = 0u, WalkingZeros = 1u, OwnAddress = 2u, Random = 3u, InverseRandom = 4u;

layout(push_constant) uniform Step {
  uint op;
  uint pattern;
  uint wordCount;   // words in the block
  uint firstIndex;  // index of the block's first word in the whole set (its low 32 bits)
  uint seed;
  uint flipIndex;   // Flip: the word and its bits
  uint flipMask;
} step;

// A bijective mix of 32 bits: every word of a block differs from its neighbours in about half its bits.
uint Mix(uint x) {
  x ^= x >> 16;
  x *= 0x7feb352du;
  x ^= x >> 15;
  x *= 0x846ca68bu;
  x ^= x >> 16;
  return x;
}

uint Expected(uint index) {
  const uint global = step.firstIndex + index;
  switch (step.pattern) {
    case WalkingOnes: return 1u << ((global + step.seed) & 31u);
    case WalkingZeros: return ~(1u << ((global + step.seed) & 31u));
    case OwnAddress: return global;
    case Random: return Mix(global ^ step.seed);
    default: return ~Mix(global ^ step.seed);
  }
}

void Record(uint index, uint expected, uint found) {
  const uint slot = atomicAdd(count, 1u);
  if (slot < capacity) records[slot] = uvec4(index, expected, found, step.pattern);
}

void main() {
  if (step.op == Flip) {
    if (gl_GlobalInvocationID.x == 0u) words[step.flipIndex] ^= step.flipMask;
    return;
  }
  const uint stride = gl_NumWorkGroups.x * gl_WorkGroupSize.x;
  for (uint i = gl_GlobalInvocationID.x; i < step.wordCount; i += stride) {
    const uint expected = Expected(i);
    if (step.op == Fill) {
      words[i] = expected;
      continue;
    }
    const uint found = words[i];
    if (found != expected) Record(i, expected, found);
    if (step.op == CheckAndInvert) words[i] = ~expected;
  }
}
