#include "core/workers/ResultCheck.h"

#include <cinttypes>
#include <cstdio>

namespace {
std::atomic<bool> checking{false};
thread_local std::uint64_t injectedFlip = 0;
thread_local std::uint64_t replaySeed = 0;

std::string Show(std::uint64_t value, bool hex) {
  char text[32];
  if (hex)
    std::snprintf(text, sizeof text, "0x%016" PRIx64, value);
  else
    std::snprintf(text, sizeof text, "%" PRId64, static_cast<std::int64_t>(value));
  return text;
}
}  // namespace

void SetResultChecking(bool on) { checking.store(on); }
bool ResultChecking() { return checking.load(std::memory_order_relaxed); }

namespace workers {

void InjectWrongResult() { injectedFlip = 1; }

void SetReplaySeed(std::uint64_t seed) { replaySeed = seed; }
std::uint64_t ReplaySeed() { return replaySeed; }

std::uint64_t TakeInjectedFlip() {
  const std::uint64_t flip = injectedFlip;
  injectedFlip = 0;
  return flip;
}

void ExpectEqual(const char* subject, std::uint64_t expected, std::uint64_t found, bool hex) {
  if (!Matches(expected, found)) ThrowMismatch(subject, expected, found, hex);
}

bool Matches(std::uint64_t expected, std::uint64_t& found) {
  found ^= TakeInjectedFlip();
  return found == expected;
}

std::string MismatchText(const std::string& subject, std::uint64_t expected, std::uint64_t found, bool hex) {
  return subject + ": expected " + Show(expected, hex) + ", found " + Show(found, hex);
}

void ThrowMismatch(const std::string& subject, std::uint64_t expected, std::uint64_t found, bool hex) {
  throw WrongResultError(MismatchText(subject, expected, found, hex));
}

std::uint64_t Bits(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

}  // namespace workers
