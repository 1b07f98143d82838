#pragma once
// Physical addresses of the process's own memory, read from the kernel's page map, and the
// kernel's way of taking a bad page out of use on a running system. Neither exists on Windows:
// no address is read ("not read on Windows") and SoftOfflinePage answers ENOSYS.

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// The size of the pages that the page map describes (the base page: 4096 bytes on x86).
std::uint64_t BasePageBytes();

// Where the page map is read: /proc/self/pagemap, or the file that the environment variable
// KELVARA_PAGEMAP names, laid out as the page map is (one little-endian 64-bit entry per
// virtual page, at the page's number times 8: bit 63 present, bits 0-54 the frame number).
std::string PageMapPath();

// The physical address of the byte at address; nothing, with why not in *whyNot, when the page
// map cannot be read, the page is not in RAM, or the kernel hides the frame numbers (they read
// as 0 without CAP_SYS_ADMIN). One read of the page map: meant for the error path.
std::optional<std::uint64_t> PhysicalAddressOf(const void* address, std::string* whyNot = nullptr);

// The file through which root takes a page out of use on a running system:
// devices/system/memory/soft_offline_page under SysfsRoot().
std::string SoftOfflinePagePath();
// Writes the physical address of a page to SoftOfflinePagePath(), which asks the kernel to
// move its contents elsewhere and never hand it out again. 0, or the errno of the failure
// (EACCES without root, ENOENT where the kernel has no such file, EBUSY, EIO from the kernel).
int SoftOfflinePage(std::uint64_t physicalAddress);
// Whether the system has a way to take a page out of use at all: Linux's kernel does (whether
// this one allows it shows when SoftOfflinePage is asked); Windows has none.
bool OfflinesPages();

}  // namespace platform
