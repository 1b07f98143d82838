#include "core/workers/Cache.h"

#include <cmath>
#include <utility>

#include "core/platform/Drives.h"
#include "core/platform/Files.h"
#include "core/workers/CacheAnswers.h"
#include "core/workers/Protected.h"
#include "core/workers/Random.h"
#include "core/workers/ResultCheck.h"
#include "core/workers/TempFileName.h"
#include "core/workers/TestState.h"

namespace {

// Where MixStep and StringGrowth leave their results, so that the work that produces them is done.
volatile TCache::MixResults mixSink;
volatile TCache::GrowthResults growthSink;

bool Halted() { return TestHalted.load(std::memory_order_relaxed); }

// frac(v) + (nearest(v) mod m): nearest ties to even as a 64-bit integer, mod signed.
double Fold(double v, std::int64_t m) {
  const double frac = v - std::trunc(v);
  const std::int64_t nearest = std::llrint(v);
  return frac + static_cast<double>(nearest % m);
}

}  // namespace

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
  // An installed program's folder (/usr/bin, even for root) is no place for a scratch file.
  if (platform::SystemFolder(folder) || !platform::FolderWritable(folder)) {
    folder = folders[1];
    if (!platform::DirectoryExists(folder)) platform::CreateFolders(folder);
  }
  return folder + workers::TempFileName(r);
}

std::string TCache::SecondFile(std::uint32_t r) {
  const std::string root = platform::DriveRoot('c');
  return root.empty() ? std::string() : root + workers::TempFileName(r);
}

TCache::MixState TCache::Mix(std::int32_t r, const std::atomic<bool>& halted) {
  MixState m{787, 46, 41, 7, 0.4324324, 32.432535, "yjyj78jyw3g54g54ssr6s56", "g5w4g5j7y"};
  const std::int32_t n = r % 10 + 200;
  for (std::int32_t i = 1; i <= n; ++i) {
    if (halted.load(std::memory_order_relaxed)) break;
    m.a = i + m.a - r;
    m.S1 = m.S1 + m.S2 + std::to_string(r ^ i);
    m.c = (m.c ^ std::uint32_t(r)) << (i % 32);
    m.X = m.X / i * (r ^ i);
    m.S2 = std::to_string(r + i) + m.S1 + m.S2;
    m.b = (m.b + m.a) ^ r;
    m.d = (m.c >> (m.d % 32)) + std::uint32_t(i);
    m.Y = (1.0 / i + m.Y) - i;
    std::swap(m.S1, m.S2);
    std::swap(m.a, m.b);
    std::swap(m.c, m.d);
    std::swap(m.X, m.Y);
    m.S1.resize(1235);
    m.S2.resize(2225);
    m.a = m.a % 2345;
    m.b = m.b % 2367;
    m.c = m.c % 7342;
    m.d = m.d % 3525;
    m.X = Fold(m.X, 3213);
    m.Y = Fold(m.Y, 1462);
  }
  return m;
}

std::uint64_t TCache::MixChecksum(const MixState& m) {
  std::uint64_t sum = workers::ChecksumStart;
  for (const std::uint64_t word : {std::uint64_t(std::uint32_t(m.a)), std::uint64_t(std::uint32_t(m.b)),
                                   std::uint64_t(m.c), std::uint64_t(m.d), workers::Bits(m.X), workers::Bits(m.Y)})
    sum = workers::ChecksumAdd(sum, word);
  return sum;
}

std::uint64_t TCache::KnownMixChecksum(std::int32_t r) { return workers::CacheMixChecksums.at(std::size_t(r)); }

void TCache::MixStep() {
  Reseed();
  const std::int32_t r = std::int32_t(RandomBelow(1000));
  workers::SetReplaySeed(std::uint64_t(r));
  std::uint64_t checksum = 0;
  const bool ran = workers::ProtectedPart(*this, [&] {
    if (pending_) {
      const InjectedFault fault = pending_;
      pending_ = nullptr;
      fault();
    }
    const MixState m = Mix(r, TestHalted);
    mixSink.r = r;
    mixSink.a = m.a;
    mixSink.b = m.b;
    mixSink.c = m.c;
    mixSink.d = m.d;
    mixSink.X = m.X;
    mixSink.Y = m.Y;
    if (ResultChecking()) checksum = MixChecksum(m);
  });
  // As for the growth: only a loop that all ran has the known numbers.
  if (ResultChecking() && ran && !Halted()) CheckMix(r, checksum);
}

std::pair<std::string, std::string> TCache::Grow(std::int32_t r, const std::atomic<bool>& halted) {
  std::string A = "78kyjh";
  std::string B = std::string("NHYrfes") + '\xA4' + "FxgH/";
  for (std::int32_t i = 1; i <= 11; ++i) {
    if (halted.load(std::memory_order_relaxed)) break;
    A = B + A + std::to_string(r + i);
    B = A + std::to_string(r ^ i) + B;
  }
  return {std::move(A), std::move(B)};
}

void TCache::StringGrowth() {
  Reseed();
  const std::int32_t r = std::int32_t(RandomBelow(1000));
  workers::SetReplaySeed(std::uint64_t(r));
  const auto [A, B] = Grow(r, TestHalted);
  growthSink.r = r;
  growthSink.sizeA = A.size();
  growthSink.sizeB = B.size();
  // A stop during the rounds stays seen: only rounds that all ran have the known sizes.
  if (ResultChecking() && !Halted()) CheckGrowth(r, A, B);
}

bool TCache::ReplayPass(std::int32_t r) {
  const std::atomic<bool> goOn{false};
  const MixState m = Mix(r, goOn);
  const auto [A, B] = Grow(r, goOn);
  return workers::WrongResultIn([&] {
    CheckMix(r, MixChecksum(m));
    CheckGrowth(r, A, B);
  });
}

void TCache::CheckMix(std::int32_t r, std::uint64_t checksum) {
  if (!workers::Matches(KnownMixChecksum(r), checksum))
    workers::ThrowMismatch("mixed numbers checksum for r = " + std::to_string(r), KnownMixChecksum(r), checksum,
                           true);
}

void TCache::CheckGrowth(std::int32_t r, const std::string& A, const std::string& B) {
  const auto [sizeA, sizeB] = GrowthSizes(r);
  workers::ExpectEqual("size of the grown string A", sizeA, A.size());
  workers::ExpectEqual("size of the grown string B", sizeB, B.size());
}

std::pair<std::size_t, std::size_t> TCache::GrowthSizes(std::int32_t r) {
  const auto digits = [](std::int32_t v) {
    std::size_t n = v < 0 ? 2 : 1;
    for (v = v < 0 ? -(v / 10) : v / 10; v != 0; v /= 10) ++n;
    return n;
  };
  std::size_t a = 6, b = 13;  // "78kyjh", "NHYrfes" + one byte + "FxgH/"
  for (std::int32_t i = 1; i <= 11; ++i) {
    a = b + a + digits(r + i);
    b = a + digits(r ^ i) + b;
  }
  return {a, b};
}

TCache::MixResults TCache::LastMix() {
  return {mixSink.r, mixSink.a, mixSink.b, mixSink.c, mixSink.d, mixSink.X, mixSink.Y};
}

TCache::GrowthResults TCache::LastGrowth() { return {growthSink.r, growthSink.sizeA, growthSink.sizeB}; }

void TCache::FileRoundTrip() {
  std::vector<std::string> L1, L2;
  Reseed();
  const std::uint32_t r = RandomBelow(1000);
  for (std::uint32_t i = 1; i <= 48; ++i) {
    std::string line = std::to_string(r ^ i);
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
  const PassTimer timer;
  for (int i = 1; i <= 200; ++i) {
    if (Halted()) break;
    if (i % 100 == 0) StringGrowth();
    MixStep();
    if (i % 60 == 0) FileRoundTrip();
  }
  timer.StoreScore(Step, NominalCount);
  ReportScore(Step);
}
