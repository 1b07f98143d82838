/*
 * Finds how much memory this process may still take, as the smaller of MemAvailable and its
 * cgroup's remaining room. It also wraps mmap, munmap, mlock and the affinity mask for page
 * buffers and CPU lists. A file that cannot be read counts as empty text.
 */
#include "core/platform/WorkingMemory.h"

#include <sched.h>
#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <sstream>

namespace platform {

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The cgroup folder of this process: the version 2 line "0::/path", else the version 1 memory
// controller's line "N:memory:/path".
std::optional<std::uint64_t> OwnCgroupRoom() {
  std::istringstream lines(ReadAll("/proc/self/cgroup"));
  for (std::string line; std::getline(lines, line);) {
    // The first matching line decides: "0::/a/b" reads /sys/fs/cgroup/a/b/memory.max, and
    // "4:memory:/x" reads /sys/fs/cgroup/memory/x.
    if (line.rfind("0::", 0) == 0) {
      const std::string dir = "/sys/fs/cgroup" + line.substr(3);
      return CgroupRoom(ReadAll(dir + "/memory.max"), ReadAll(dir + "/memory.current"));
    }
    const auto at = line.find(":memory:");
    if (at != std::string::npos) {
      const std::string dir = "/sys/fs/cgroup/memory" + line.substr(at + 8);
      return CgroupRoom(ReadAll(dir + "/memory.limit_in_bytes"), ReadAll(dir + "/memory.usage_in_bytes"));
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::uint64_t> AvailableMemoryBytes() {
  const auto available = ParseMemAvailable(ReadAll("/proc/meminfo"));
  const auto room = OwnCgroupRoom();
  if (available && room) return std::min(*available, *room);
  // With only one figure known it is returned alone; with neither, none.
  return available ? available : room;
}

void* AllocatePages(std::size_t bytes) {
  void* pages = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return pages == MAP_FAILED ? nullptr : pages;
}

void FreePages(void* pages, std::size_t bytes) {
  // A null pointer, as AllocatePages returns on failure, is ignored.
  if (pages) (void)::munmap(pages, bytes);
}

// Returns 0 on success, else the errno of the failed mlock.
int LockPages(void* pages, std::size_t bytes) { return ::mlock(pages, bytes) == 0 ? 0 : errno; }

std::vector<int> AllowedCpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  std::vector<int> cpus;
  if (::sched_getaffinity(0, sizeof set, &set) != 0) return cpus;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &set)) cpus.push_back(cpu);
  return cpus;
}

}  // namespace platform
