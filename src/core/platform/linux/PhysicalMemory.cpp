/*
 * Translates a virtual address to a physical one through the kernel's pagemap file, and asks the
 * kernel to soft-offline a physical page through sysfs. An environment variable can redirect the
 * pagemap path.
 */
#include "core/platform/PhysicalMemory.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/platform/Devices.h"

namespace platform {

namespace {

// Pagemap entry bits: bit 63 marks the page present, and bits 0 to 54 hold the frame number.
constexpr std::uint64_t kPresent = std::uint64_t{1} << 63;
constexpr std::uint64_t kFrameMask = (std::uint64_t{1} << 55) - 1;

// Closes a descriptor when it leaves scope.
struct Descriptor {
  explicit Descriptor(int fd) : fd(fd) {}
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int fd;
};

std::optional<std::uint64_t> NoAddress(std::string* whyNot, std::string reason) {
  if (whyNot) *whyNot = std::move(reason);
  return std::nullopt;
}

}  // namespace

std::uint64_t BasePageBytes() {
  static const std::uint64_t bytes = [] {
    const long size = ::sysconf(_SC_PAGESIZE);
    // 4096 when sysconf fails; computed once.
    return size > 0 ? std::uint64_t(size) : std::uint64_t{4096};
  }();
  return bytes;
}

std::string PageMapPath() {
  const char* path = std::getenv("KELVARA_PAGEMAP");
  return path && *path ? path : "/proc/self/pagemap";
}

std::optional<std::uint64_t> PhysicalAddressOf(const void* address, std::string* whyNot) {
  const std::string path = PageMapPath();
  const Descriptor map(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (map.fd < 0) return NoAddress(whyNot, "cannot read " + path + ": " + std::strerror(errno));
  const std::uint64_t page = BasePageBytes();
  const auto virtualAddress = reinterpret_cast<std::uintptr_t>(address);
  std::uint64_t entry = 0;
  // One 8-byte entry per virtual page: with 4096-byte pages, address 0x12345 is page 0x12, read at
  // offset 0x90.
  const ssize_t got = ::pread(map.fd, &entry, sizeof entry, off_t(virtualAddress / page * sizeof entry));
  if (got < 0) return NoAddress(whyNot, "cannot read " + path + ": " + std::strerror(errno));
  if (got != sizeof entry || !(entry & kPresent)) return NoAddress(whyNot, "the page is not in RAM");
  const std::uint64_t frame = entry & kFrameMask;
  if (frame == 0) return NoAddress(whyNot, "physical addresses need root (CAP_SYS_ADMIN)");
  // Frame 0x80 with that address gives 0x80 * 4096 + 0x345 = 0x80345.
  return frame * page + virtualAddress % page;
}

std::string SoftOfflinePagePath() { return SysfsRoot() + "/devices/system/memory/soft_offline_page"; }

int SoftOfflinePage(std::uint64_t physicalAddress) {
  const Descriptor file(::open(SoftOfflinePagePath().c_str(), O_WRONLY | O_CLOEXEC));
  if (file.fd < 0) return errno;
  char text[24];
  // At most "0x", 16 hex digits and a newline, which fits with the terminator.
  const int length = std::snprintf(text, sizeof text, "0x%llx\n", static_cast<unsigned long long>(physicalAddress));
  const ssize_t written = ::write(file.fd, text, std::size_t(length));
  if (written < 0) return errno;
  // A partial write counts as EIO.
  return written == length ? 0 : EIO;
}

bool OfflinesPages() { return true; }

}  // namespace platform
