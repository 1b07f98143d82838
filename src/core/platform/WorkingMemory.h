#pragma once
// Large working sets for the memory test: how much memory the process may take without being
// killed, pages taken straight from the system, locking them in RAM, and the CPUs that may
// write and read its blocks.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// MemAvailable of a /proc/meminfo text, in bytes; nothing when the line is missing.
std::optional<std::uint64_t> ParseMemAvailable(const std::string& meminfo);
// What a cgroup still lets its processes take: memory.max minus memory.current (version 2)
// or limit_in_bytes minus usage_in_bytes (version 1); nothing for "max" or an unreadable pair.
std::optional<std::uint64_t> CgroupRoom(const std::string& limit, const std::string& usage);

// The memory this process can take without swapping or an out-of-memory kill: MemAvailable,
// capped by the room left in its cgroup when it has a limit. Nothing when neither is readable.
std::optional<std::uint64_t> AvailableMemoryBytes();

// Anonymous pages from the system, never from the allocator; nullptr with errno on failure.
void* AllocatePages(std::size_t bytes);
void FreePages(void* pages, std::size_t bytes);
// Locks pages in RAM; 0, or the errno of the refusal (EPERM, ENOMEM under RLIMIT_MEMLOCK). On
// Windows VirtualLock, after the working set is raised to hold them (ENOMEM when it cannot be).
int LockPages(void* pages, std::size_t bytes);

// The CPUs this process may run on, in ascending order (numbered as ReadTopology numbers them). (Pinning a thread to one of them is
// SetThreadAffinity of Topology.h.)
std::vector<int> AllowedCpus();

}  // namespace platform
