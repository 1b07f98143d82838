#include "core/workers/Peripherals.h"

#include <atomic>

#include "core/platform/Drives.h"
#include "core/platform/Files.h"
#include "core/platform/Time.h"
#include "core/workers/DriveWrites.h"
#include "core/workers/Protected.h"
#include "core/workers/Random.h"
#include "core/workers/ResultCheck.h"
#include "core/workers/PeripheralsSubWorker.h"
#include "core/workers/TempFileName.h"
#include "core/workers/TestState.h"

namespace {

std::atomic<std::uint32_t> lastR{0};

// The root-path text, "A:\" with the letter under visit; each thread has its own, as copies of
// the test visit the letters at the same time.
thread_local char rootPath[4] = {'A', ':', '\\', 0};

// Writes text to file as the pass does; with checked results, reads it back as it goes and
// returns the line of the fault block when it differs ("" otherwise).
std::string WriteWorkFile(const std::string& file, const std::string& text, bool checked) {
  if (!checked) {
    platform::ReplaceFileExclusive(file, text);
    return {};
  }
  std::uint64_t same = platform::ReplaceFileExclusiveComparing(file, text).value_or(text.size());
  if (workers::Matches(text.size(), same)) return {};
  return workers::MismatchText("bytes of " + file + " read back as written", text.size(), same);
}

// WriteWorkFile on the drive of letter, counted for the run's account of the drives it wrote
// when whole (a pass halted while it built its lines writes a short file, which says nothing of
// the drive); the file error still goes on to be absorbed.
std::string WriteWorkFileCounted(char letter, const std::string& file, const std::string& text, bool checked,
                                 bool whole) {
  try {
    std::string wrong = WriteWorkFile(file, text, checked);
    if (whole) workers::CountDriveWritten(letter);
    return wrong;
  } catch (const platform::FileError& error) {
    if (whole) workers::CountDriveNotWritten(letter, error.error());
    throw;
  }
}

}  // namespace

std::uint32_t TPeripherals::LastR() { return lastR.load(); }

void TPeripherals::BuildWorkLines(std::vector<std::string>& lines, std::uint32_t r,
                                  const std::atomic<bool>& halted) {
  const std::uint32_t n = r % 100 + 100000;
  for (std::uint32_t k = 1; k <= n; ++k) {
    if (halted.load(std::memory_order_relaxed)) break;
    std::string line = std::to_string(k ^ r);
    line += static_cast<char>(static_cast<unsigned char>((k + r) % 256));
    line += Letters;
    lines.push_back(std::move(line));
  }
}

std::string TPeripherals::BaseName(std::uint32_t r) { return workers::TempFileName(r); }

std::string TPeripherals::ListText(const std::vector<std::string>& lines) {
  std::size_t size = 0;
  for (const std::string& line : lines) size += line.size() + 2;
  std::string text;
  text.reserve(size);
  for (const std::string& line : lines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

void TPeripherals::Execute() {
  workers::RunGuarded(*this, [this] { Run(); }, [] { ReportScore(Step); });
}

void TPeripherals::Run() {
  RequestRandomPriority();
  std::vector<std::string> WorkLines;
  Reseed();
  const std::uint32_t r = RandomBelow(10000);
  lastR.store(r);
  BuildWorkLines(WorkLines, r, TestHalted);
  const std::string baseName = BaseName(r);
  InjectedFault pending = TakeInjectedFault(ClassName(), FaultSite::ProtectedPart);
  const bool checking = ResultChecking();
  std::string wrong;  // a file that did not read back as written, reported once it is deleted
  const PassTimer timer;
  for (int k = 1; k <= 26; ++k) {
    const char L = Letters[k - 1];
    rootPath[0] = L;
    const unsigned type = platform::GetDriveTypeA(std::string(rootPath));
    if (RunningThreads.load() < 10) {
      // Counted before the start, so that the sub-worker's decrement can never come first.
      RunningThreads.fetch_add(1);
      try {
        (void)TThread::Create<TSubP>();
      } catch (...) {
        RunningThreads.fetch_sub(1);
        throw;
      }
    }
    const std::string root = platform::DriveRoot(L);
    const std::string file = root + baseName;
    const bool visited = workers::AbsorbingPart([&] {
      if (pending) {
        const InjectedFault fault = pending;
        pending = nullptr;
        fault();
      }
      if (type == platform::DRIVE_CDROM) {
        if (platform::FileExists(file)) platform::DeleteFileA(file);
        if (platform::FileExists(root + "f4ada" + baseName)) platform::Sleep(1);
        if (platform::DiskTotalBytes(k) > 10000) platform::Sleep(1);
        if (platform::DirectoryExists(root + "fewqaea")) platform::Sleep(9);
      }
      if (type == platform::DRIVE_FIXED) {
        if (platform::FileExists(file)) platform::DeleteFileA(file);
        const bool whole = !TestHalted.load();
        wrong = WriteWorkFileCounted(L, file, ListText(WorkLines), checking && whole, whole);
        platform::DeleteFileA(file);
        if (platform::FileExists(root + "f4ada" + baseName)) platform::Sleep(1);
        if (platform::DiskTotalBytes(k) > 10000) platform::Sleep(1);
        if (platform::DirectoryExists(root + "fewqaea")) platform::Sleep(9);
      }
    });
    if (!visited) platform::Sleep(1);
    // Nothing is ever written to a remote root, and a look at an unreachable network mount
    // could block this run, and with it the Stop that waits for it, for good.
    if (!root.empty() && type != platform::DRIVE_REMOTE && platform::FileExists(file))
      platform::DeleteFileA(file);
    if (!wrong.empty()) throw WrongResultError(wrong);
  }
  timer.StoreScore(Step, NominalCount);
  WorkLines = {};
  ReportScore(Step);
}
