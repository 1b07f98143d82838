#include "platform/LastWords.h"

#include <unistd.h>

#include <atomic>
#include <cstring>

#include "platform/Time.h"

namespace platform {

namespace {

constexpr std::size_t kTailCapacity = 8192;

// Two buffers: the preparer fills the one the handler is not pointed at, then points the
// handler at it, so a signal never sees a tail half written.
struct Tail {
  char bytes[kTailCapacity];
  std::size_t length;
};
Tail tails[2];
std::atomic<int> current{-1};  // index of the prepared tail, -1 for none
std::atomic<int> target{-1};   // its descriptor

void WriteAll(int fd, const char* bytes, std::size_t length) {
  while (length > 0) {
    const ssize_t n = ::write(fd, bytes, length);
    if (n <= 0) return;  // nothing more can be done inside a dying handler
    bytes += n;
    length -= static_cast<std::size_t>(n);
  }
}

// The decimal digits of a small non-negative number, async-signal-safe.
std::size_t FormatNumber(int value, char* text) {
  char reversed[12];
  std::size_t n = 0;
  do reversed[n++] = static_cast<char>('0' + value % 10);
  while ((value /= 10) > 0 && n < sizeof reversed);
  for (std::size_t i = 0; i < n; ++i) text[i] = reversed[n - 1 - i];
  return n;
}

}  // namespace

void PrepareLastWords(int fd, std::string_view tail) {
  if (tail.size() > kTailCapacity) {
    ForgetLastWords();
    return;
  }
  const int next = current.load() == 0 ? 1 : 0;
  std::memcpy(tails[next].bytes, tail.data(), tail.size());
  tails[next].length = tail.size();
  target.store(fd);
  current.store(next);
}

void ForgetLastWords() { current.store(-1); }

void WriteLastWords(int signal) noexcept {
  const int index = current.load();
  const int fd = target.load();
  if (index < 0 || fd < 0) return;
  char head[80] = "{\"type\":\"fatal\",\"time\":\"";
  std::size_t length = std::strlen(head);
  char time[21];
  FormatIso8601(UnixSeconds(), time);
  std::memcpy(head + length, time, 20);
  length += 20;
  const char middle[] = "\",\"signal\":";
  std::memcpy(head + length, middle, sizeof middle - 1);
  length += sizeof middle - 1;
  length += FormatNumber(signal < 0 ? 0 : signal, head + length);
  head[length++] = ',';
  WriteAll(fd, head, length);
  WriteAll(fd, tails[index].bytes, tails[index].length);
  (void)::fdatasync(fd);
}

}  // namespace platform
