#version 450
// The video-memory bench's reference: a plain copy of one buffer into another, one word each
// invocation stride, nothing else.

layout(local_size_x = 256) in;

layout(std430, binding = 0) readonly buffer From { uint from[]; };
layout(std430, binding = 1) writeonly buffer To { uint to[]; };

layout(push_constant) uniform Copy { uint wordCount; } copy;

void main() {
  const uint stride = gl_NumWorkGroups.x * gl_WorkGroupSize.x;
  for (uint i = gl_GlobalInvocationID.x; i < copy.wordCount; i += stride) to[i] = from[i];
}
