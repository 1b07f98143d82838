#pragma once
// Checked results: with checking on, every pass compares what it computed with an answer that
// was derived once and written into the code, and a mismatch halts testing as a fault of its
// own kind (FaultKind::WrongResult). With checking off (the default) nothing is compared.
//
// The comparisons run after a pass's timed work or between its chains, never inside an inner
// loop, and allocate only when they throw.

#include <atomic>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>

// The process-wide switch (off until a front end turns it on).
void SetResultChecking(bool on);
bool ResultChecking();

// A computed value that differs from its known answer; what() is the one line of the fault
// block that says what was expected and what came ("sorted list checksum: expected 0x..., found 0x...").
class WrongResultError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

namespace workers {

// The value a wrong result injected into this thread's pass flips (the self-test's way of making
// a pass compute a wrong answer): bit 0 of the first checked value. Taken (and cleared) by the
// first comparison of the pass.
void InjectWrongResult();
std::uint64_t TakeInjectedFlip();

// The seed of the calling thread's pass, for a test whose pass draws its input from one: a
// fault's report carries it (FaultOrigin), so that a replay computes the same pass. 0 until set.
void SetReplaySeed(std::uint64_t seed);
std::uint64_t ReplaySeed();

// Runs check; true when it threw WrongResultError (a replay's answer: the result was wrong).
template <class Check>
bool WrongResultIn(Check&& check) {
  try {
    check();
  } catch (const WrongResultError&) {
    return true;
  }
  return false;
}

// Throws WrongResultError naming subject when found (after any injected flip) is not expected.
// Numbers are shown in decimal, checksums (hex = true) in hexadecimal.
void ExpectEqual(const char* subject, std::uint64_t expected, std::uint64_t found, bool hex = false);
// ExpectEqual in two steps, for a subject whose text is only worth building on a mismatch:
// applies any injected flip to found and says whether it is expected; then, if not, the throw.
bool Matches(std::uint64_t expected, std::uint64_t& found);
// "subject: expected E, found F", the line a mismatch shows.
std::string MismatchText(const std::string& subject, std::uint64_t expected, std::uint64_t found, bool hex = false);
[[noreturn]] void ThrowMismatch(const std::string& subject, std::uint64_t expected, std::uint64_t found,
                                bool hex = false);
// The bits of a double, for bit-exact comparisons.
std::uint64_t Bits(double value);

// The checksums of the known answers: FNV-1a over 64-bit words. Each step is a bijection of the
// running sum, so any single changed word changes the result.
constexpr std::uint64_t ChecksumStart = 0xcbf29ce484222325ull;
constexpr std::uint64_t ChecksumAdd(std::uint64_t sum, std::uint64_t word) {
  return (sum ^ word) * 0x100000001b3ull;
}
// Up to 8 bytes of text from offset at as one word (zero-padded; 0 past the end).
inline std::uint64_t TextWord(std::string_view text, std::size_t at) {
  std::uint64_t word = 0;
  if (at + 8 <= text.size()) [[likely]]
    std::memcpy(&word, text.data() + at, 8);  // one load
  else if (at < text.size())
    std::memcpy(&word, text.data() + at, text.size() - at);
  return word;
}

}  // namespace workers
