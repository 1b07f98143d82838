/*
 * Repeats a mixed arithmetic-and-string step 200 times in Run, with a string-growth check every
 * 100th round and a temporary-file round trip every 60th, then stores a score from the elapsed
 * ticks. Every loop reads TestHalted and stops early once it is set. A fault taken at the start of
 * Run waits in pending_ and fires inside the protected part of the next MixStep. File errors
 * become EnvironmentError, so the run's guard reports them as the environment's.
 */
#include "workers/Cache.h"

#include <cmath>
#include <utility>

#include "platform/Drives.h"
#include "platform/Files.h"
#include "platform/Time.h"
#include "workers/Protected.h"
#include "workers/Random.h"
#include "workers/ResultCheck.h"
#include "workers/TestState.h"

namespace {

// Where MixStep leaves its numbers, so that the arithmetic that produces them is done.
struct MixResults {
  std::int32_t a, b;
  std::uint32_t c, d;
  double X, Y;
};
// Volatile, so the six stores at the end of each MixStep cannot be dropped even though nothing
// reads them back.
volatile MixResults mixSink;

bool Halted() { return TestHalted.load(std::memory_order_relaxed); }

std::string TempName(std::uint32_t r) { return "KVT6_Temp_" + std::to_string(r) + ".tmp"; }

// frac(v) + (nearest(v) mod m): nearest ties to even as a 64-bit integer, mod signed.
double Fold(double v, std::int64_t m) {
  // Keeps v's fraction and folds its rounded integer part into (-m, m), with the sign of v. For
  // example, Fold(3215.7, 3213) = 0.7 + 3216 % 3213 = 3.7, and Fold(-2.5, 1462) = -0.5 + (-2) =
  // -2.5, because -2.5 rounds to the even -2.
  const double frac = v - std::trunc(v);
  const std::int64_t nearest = std::llrint(v);
  return frac + static_cast<double>(nearest % m);
}

}  // namespace

// Splits on CR, LF or CRLF, one line per terminator, and text after the last terminator becomes a
// final line. So "a\r\nb" gives [a, b], "a\n\n" gives [a, ""], and an empty text gives no lines.
std::vector<std::string> TCache::SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(text.substr(start, i - start));
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      ++i;
      start = i;
    } else {
      ++i;
    }
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

std::vector<std::string> TCache::FirstFileFolders() {
  return {platform::ProgramFolder(), platform::CacheFolder()};
}

std::string TCache::FirstFile(std::uint32_t r) {
  const std::vector<std::string> folders = FirstFileFolders();
  std::string folder = folders[0];
  // When the program folder cannot be written, falls back to the cache folder and creates it if it
  // is absent.
  if (!platform::FolderWritable(folder)) {
    folder = folders[1];
    if (!platform::DirectoryExists(folder)) platform::CreateFolders(folder);
  }
  return folder + TempName(r);
}

std::string TCache::SecondFile(std::uint32_t r) {
  const std::string root = platform::DriveRoot('c');
  // An empty root gives an empty name, which FileRoundTrip takes to mean there is no second file.
  return root.empty() ? std::string() : root + TempName(r);
}

void TCache::MixStep() {
  std::string S1 = "yjyj78jyw3g54g54ssr6s56";
  std::string S2 = "g5w4g5j7y";
  std::int32_t a = 787;
  std::int32_t b = 46;
  std::uint32_t c = 41;
  std::uint32_t d = 7;
  double X = 0.4324324;
  double Y = 32.432535;
  Reseed();
  const std::int32_t r = std::int32_t(RandomBelow(1000));
  workers::ProtectedPart(*this, [&] {
    // Cleared before it fires, so the injected fault runs only in the first MixStep of a run.
    if (pending_) {
      const InjectedFault fault = pending_;
      pending_ = nullptr;
      fault();
    }
    const std::int32_t n = r % 10 + 200;
    for (std::int32_t i = 1; i <= n; ++i) {
      if (Halted()) break;
      a = i + a - r;
      S1 = S1 + S2 + std::to_string(r ^ i);
      // Taking i % 32 here and d % 32 below keeps every shift count under the 32 bits of uint32_t.
      c = (c ^ std::uint32_t(r)) << (i % 32);
      X = X / i * (r ^ i);
      S2 = std::to_string(r + i) + S1 + S2;
      b = (b + a) ^ r;
      d = (c >> (d % 32)) + std::uint32_t(i);
      Y = (1.0 / i + Y) - i;
      std::swap(S1, S2);
      std::swap(a, b);
      std::swap(c, d);
      std::swap(X, Y);
      // Truncating or zero-padding both strings to fixed sizes stops them from growing with every
      // round.
      S1.resize(1235);
      S2.resize(2225);
      a = a % 2345;
      b = b % 2367;
      c = c % 7342;
      d = d % 3525;
      X = Fold(X, 3213);
      Y = Fold(Y, 1462);
    }
    mixSink.a = a;
    mixSink.b = b;
    mixSink.c = c;
    mixSink.d = d;
    mixSink.X = X;
    mixSink.Y = Y;
  });
}

void TCache::StringGrowth() {
  Reseed();
  const std::int32_t r = std::int32_t(RandomBelow(1000));
  std::string A = "78kyjh";
  std::string B = std::string("NHYrfes") + '\xA4' + "FxgH/";
  std::int32_t i = 1;
  for (; i <= 11; ++i) {
    if (Halted()) break;
    A = B + A + std::to_string(r + i);
    B = A + std::to_string(r ^ i) + B;
  }
  // i is above 11 only when all eleven rounds ran, so a halted loop skips the size check.
  if (ResultChecking() && i > 11) {
    const auto [sizeA, sizeB] = GrowthSizes(r);
    workers::ExpectEqual("size of the grown string A", sizeA, A.size());
    workers::ExpectEqual("size of the grown string B", sizeB, B.size());
  }
}

std::pair<std::size_t, std::size_t> TCache::GrowthSizes(std::int32_t r) {
  const auto digits = [](std::int32_t v) {
    // Decimal length of v including its sign: digits(-5) = 2 and digits(123) = 3.
    std::size_t n = v < 0 ? 2 : 1;
    for (v = v < 0 ? -(v / 10) : v / 10; v != 0; v /= 10) ++n;
    return n;
  };
  std::size_t a = 6, b = 13;  // "78kyjh", "NHYrfes" + one byte + "FxgH/"
  // Replays StringGrowth on lengths alone. With r = 0, the first round gives a = 13 + 6 + 1 = 20
  // and b = 20 + 1 + 13 = 34.
  for (std::int32_t i = 1; i <= 11; ++i) {
    a = b + a + digits(r + i);
    b = a + digits(r ^ i) + b;
  }
  return {a, b};
}

void TCache::FileRoundTrip() {
  std::vector<std::string> L1, L2;
  Reseed();
  const std::uint32_t r = RandomBelow(1000);
  for (std::uint32_t i = 1; i <= 48; ++i) {
    std::string line = std::to_string(r ^ i);
    // Each line ends with one raw byte, (r + i) % 256, so any byte value can appear in the text.
    line += static_cast<char>(static_cast<unsigned char>((r + i) % 256));
    L1.push_back(std::move(line));
    if (Halted()) break;
  }
  std::string text;
  for (const std::string& line : L1) text += line + "\r\n";
  // A file that cannot be made (a full, read-only or forbidden disk) is the machine's
  // environment, not its hardware: the run's guard reports it so.
  try {
    const std::string F1 = FirstFile(r);
    const std::string F2 = SecondFile(r);
    // Copies left by an earlier round with the same r are removed first.
    if (platform::FileExists(F1)) platform::DeleteFileA(F1);
    if (!F2.empty() && platform::FileExists(F2)) platform::DeleteFileA(F2);
    try {
      platform::ReplaceFileExclusive(F1, text);
      L2 = SplitLines(platform::ReadWholeFile(F1));
      if (!F2.empty()) (void)platform::CopyFileA(F1, F2, false);
    } catch (...) {
      // Not absorbed here: the run's guard reports it. Leave nothing behind all the same.
      platform::DeleteFileA(F1);
      throw;
    }
    if (platform::FileExists(F1)) platform::DeleteFileA(F1);
    if (!F2.empty() && platform::FileExists(F2)) platform::DeleteFileA(F2);
  } catch (const platform::FileError& error) {
    throw EnvironmentError(error.error(), error.path());
  }
}

void TCache::Execute() {
  workers::RunGuarded(*this, [this] { Run(); }, [] { ReportScore(Step); });
}

void TCache::Run() {
  RequestRandomPriority();
  pending_ = TakeInjectedFault(ClassName(), FaultSite::ProtectedPart);
  const std::uint32_t start = platform::GetTickCount();
  for (int i = 1; i <= 200; ++i) {
    if (Halted()) break;
    if (i % 100 == 0) StringGrowth();
    MixStep();
    if (i % 60 == 0) FileRoundTrip();
  }
  const std::uint32_t end = platform::GetTickCount();
  // Unsigned subtraction keeps elapsed correct across a wrap of the tick counter.
  const std::uint32_t elapsed = end - start;
  ResultCell(Step).store(ComputeScore(NominalCount, std::int64_t(elapsed) * 10000));
  ReportScore(Step);
}
