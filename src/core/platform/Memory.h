#pragma once
// The process's own memory: how the allocator serves the workers' short-lived threads, and
// the memory and processor use that measurements read.

#include <cstdint>

namespace platform {

// Keeps the memory of finished worker threads from piling up; once per process, before the
// first worker thread starts (later calls do nothing). Every pass is a new thread, and the C
// library gives new threads their own allocator arenas (up to eight per core), each keeping
// the blocks its threads freed; and once a large block has been freed it raises its threshold
// for serving large blocks from the system, so that the next pass's multi-megabyte lists land
// in an arena too and stay there. Two arenas at most, and large blocks always from the system
// (returned to it when freed), bound the resident memory at what the running passes use. Windows
// gives all threads one heap: nothing to prepare there.
void PrepareAllocatorForWorkerThreads();

// The resident set of the process in bytes (0 when the kernel does not tell).
std::uint64_t ResidentBytes();

// Processor time the calling thread has used so far, in seconds.
double CurrentThreadCpuSeconds();
// Processor time all threads of the process have used so far, in seconds.
double ProcessCpuSeconds();

}  // namespace platform
