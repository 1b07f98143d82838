#include "core/platform/KernelLog.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace platform {

namespace {

// /dev/kmsg refuses a read into a buffer shorter than its record (EINVAL); its records are at
// most about 1 KiB of text plus the dictionary.
constexpr std::size_t kReadSize = 8192;

// Moves the whole lines of pending into lines, leaving the start of an unfinished one; the
// dictionary lines of a record (" KEY=value") are left out.
void TakeLines(std::string& pending, std::vector<std::string>& lines) {
  std::size_t start = 0;
  for (std::size_t end; (end = pending.find('\n', start)) != std::string::npos; start = end + 1)
    if (end > start && pending[start] != ' ') lines.emplace_back(pending, start, end - start);
  pending.erase(0, start);
}

}  // namespace

std::string KernelLogPath() {
  const char* path = std::getenv("KELVARA_KMSG");
  return path && *path ? path : "/dev/kmsg";
}

KernelLog::KernelLog(const std::string& path, From from) {
  fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) {
    openError_ = errno;
    return;
  }
  // A named pipe cannot seek and holds only what is written after it was opened anyway.
  if (from == From::Now) (void)::lseek(fd_, 0, SEEK_END);
}

KernelLog::~KernelLog() {
  if (fd_ >= 0) ::close(fd_);
}

KernelLog::Records KernelLog::ReadNew() {
  Records records;
  if (fd_ < 0) return records;
  char buffer[kReadSize];
  for (;;) {
    const ssize_t got = ::read(fd_, buffer, sizeof buffer);
    if (got > 0) {
      partial_.append(buffer, std::size_t(got));
      TakeLines(partial_, records.lines);
      continue;
    }
    if (got == 0) break;  // the end of a plain file, or a pipe without a writer
    if (errno == EINTR) continue;
    if (errno == EPIPE) {  // records overwritten: the next read goes on from the oldest one left
      records.overwritten = true;
      continue;
    }
    if (errno != EAGAIN) records.error = errno;
    break;
  }
  return records;
}

}  // namespace platform
