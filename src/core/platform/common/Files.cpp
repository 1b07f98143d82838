// The parts of Files.h alike on every system; each system's Files.cpp has the rest.
#include "core/platform/common/Files.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <mutex>

#include "core/platform/Files.h"
#include "core/platform/Process.h"
#include "core/platform/common/PathText.h"

namespace platform {

using namespace common;

namespace {
// Guards both overrides; every read and write of them takes it.
std::mutex overrideMutex;
std::string programFolderOverride;
std::string programFileOverride;

std::atomic<std::uint64_t> durableWrites{0}, durableSyncs{0};

// A name taken by another file is tried again with the next unique part, this many times.
constexpr unsigned kTemporaryNameAttempts = 100;
}  // namespace

void OverrideProgramFolder(const std::string& folder) {
  std::lock_guard lock(overrideMutex);
  // An empty folder clears the override, so ProgramFolder goes back to the program's path; any
  // other folder is kept with a trailing separator.
  programFolderOverride = folder.empty() ? folder : WithSeparator(folder);
}

std::string ProgramFolder() {
  {
    std::lock_guard lock(overrideMutex);
    if (!programFolderOverride.empty()) return programFolderOverride;
  }
  const std::string path = ProgramPath();
  const auto slash = LastSeparator(path);
  // A program path without any separator gives the current folder, "." with the system's
  // separator.
  if (slash == std::string::npos) return WithSeparator(".");
  // The separator is kept: "/opt/k/bin/kel" gives "/opt/k/bin/".
  return path.substr(0, slash + 1);
}

void OverrideProgramFile(const std::string& path) {
  std::lock_guard lock(overrideMutex);
  programFileOverride = path;
}

std::string XdgFolder(const char* variable, const char* belowHome) {
  const char* base = std::getenv(variable);
  // Only an absolute value of the variable counts; a relative or empty one falls back to home plus
  // belowHome, and an empty home gives an empty string.
  if (base && *base == '/') return WithSeparator(base);
  const std::string home = HomeFolder();
  return home.empty() ? std::string() : WithSeparator(home + belowHome);
}

std::string common::ProgramFileOverride() {
  std::lock_guard lock(overrideMutex);
  return programFileOverride;
}

void common::CountDurableWrite() { durableWrites.fetch_add(1, std::memory_order_relaxed); }
void common::CountDurableSync() { durableSyncs.fetch_add(1, std::memory_order_relaxed); }
std::uint64_t DurableAppendFile::Writes() { return durableWrites.load(std::memory_order_relaxed); }
std::uint64_t DurableAppendFile::Syncs() { return durableSyncs.load(std::memory_order_relaxed); }

void common::RefuseLargerThan(const std::string& path, std::uint64_t size, std::size_t largest) {
  if (size > largest) throw FileError("Cannot read file", path, "larger than " + std::to_string(largest) + " bytes");
}

std::string common::UniqueName() {
  static std::atomic<unsigned> counter{0};
  // The clock part is kept under ten digits. Example: process 4312, count 7 and a clock of
  // 5123456789 give "4312-7-123456789".
  const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
  return std::to_string(CurrentProcessId()) + "-" + std::to_string(counter.fetch_add(1)) + "-" +
         std::to_string(now % 1000000000);
}

// Example: "/data/log.txt" gives "/data/.log.txt.<unique>.partial"; a path without a separator
// gives a name without a folder.
std::string common::SiblingName(const std::string& path) {
  const auto slash = LastSeparator(path);
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return folder + "." + name + "." + UniqueName() + ".partial";
}

// Created as CreateFileExclusive creates, so that a name another user planted in a shared
// temporary folder is never written through; a file half-written is deleted again.
std::string CreateTemporaryFile(const std::string& prefix, const std::string& suffix, std::string_view bytes) {
  const std::string folder = TemporaryFolder();
  for (unsigned attempt = 1;; ++attempt) {
    const std::string path = folder + prefix + UniqueName() + suffix;
    try {
      CreateFileExclusive(path, bytes);
      return path;
    } catch (const FileError& error) {
      // On EEXIST a new name is tried, up to 100 attempts, and then the error is rethrown. For any
      // other error the path is deleted first, whether or not that works.
      if (error.error() == EEXIST && attempt < kTemporaryNameAttempts) continue;  // another's file
      if (error.error() != EEXIST) (void)DeleteFileA(path);
      throw;
    }
  }
}

}  // namespace platform
