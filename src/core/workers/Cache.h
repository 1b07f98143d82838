#pragma once
// TCache: the cache test (step 2, field cMips): string, integer and floating-point
// churn over 200 steps, string growth twice, a small file round trip three times.

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/workers/Contract.h"
#include "core/workers/FaultInjection.h"

class TCache : public TThread {
 public:
  static constexpr std::int32_t NominalCount = 8640000;
  static constexpr int Step = 2;

  TCache() = default;
  const char* ClassName() const override { return "TCache"; }

  // MixStep: its loop is the protected part (ReportFault("TCache", "Exception") on any exception).
  void MixStep();
  // StringGrowth: 11 rounds of growth of two strings; the strings are discarded.
  static void StringGrowth();
  // The sizes of StringGrowth's two strings after its 11 rounds for a value r, from the sizes
  // of the parts each round joins (checked results).
  static std::pair<std::size_t, std::size_t> GrowthSizes(std::int32_t r);

  // What MixStep's loop leaves for the value r it drew: its numbers and its two strings.
  struct MixState {
    std::int32_t a, b;
    std::uint32_t c, d;
    double X, Y;
    std::string S1, S2;
  };
  // MixStep's loop for a value r, leaving it at the top of an iteration when halted is true.
  static MixState Mix(std::int32_t r, const std::atomic<bool>& halted);
  // The checksum of the numbers a, b, c, d, X and Y (their bits) that Mix left.
  static std::uint64_t MixChecksum(const MixState& m);
  // The known MixChecksum of a whole Mix for each value r (0 to 999) MixStep can draw.
  static std::uint64_t KnownMixChecksum(std::int32_t r);
  // StringGrowth's rounds for a value r, leaving at the top of a round when halted is true:
  // the two strings A and B it grows.
  static std::pair<std::string, std::string> Grow(std::int32_t r, const std::atomic<bool>& halted);

  // The checked work of a pass for the value r (the replay seed its wrong result's report
  // carried), on the calling thread, for the confirmation of a wrong result: MixStep's loop and
  // StringGrowth's rounds, each against its known answer; true when one is wrong again.
  static bool ReplayPass(std::int32_t r);

  // What the last MixStep and the last StringGrowth of this process left (for tests): the value
  // r each drew and its results.
  struct MixResults {
    std::int32_t r, a, b;
    std::uint32_t c, d;
    double X, Y;
  };
  struct GrowthResults {
    std::int32_t r;
    std::size_t sizeA, sizeB;
  };
  static MixResults LastMix();
  static GrowthResults LastGrowth();
  // FileRoundTrip: 48 lines saved to F1 (program folder, or the cache folder when the program
  // folder is a system folder or cannot be written), read back, copied to F2 (root of drive c); both deleted before it
  // returns. Failures with F1 throw EnvironmentError (the system's error text and the path);
  // the copy's result is ignored.
  static void FileRoundTrip();

  // The file names of FileRoundTrip for a value r on the calling thread (see TempFileName):
  // F1 and F2 ("" when drive c has no root).
  static std::string FirstFile(std::uint32_t r);
  // The folders F1 may be in: the program folder and its fallback, the cache folder.
  static std::vector<std::string> FirstFileFolders();
  static std::string SecondFile(std::uint32_t r);

  // TStringList.LoadFromFile's split of a text into lines at CR, LF or CR LF.
  static std::vector<std::string> SplitLines(const std::string& text);

 protected:
  void Execute() override;

 private:
  void Run();
  // Throw WrongResultError when Mix's checksum or StringGrowth's sizes for r are not the known ones.
  static void CheckMix(std::int32_t r, std::uint64_t checksum);
  static void CheckGrowth(std::int32_t r, const std::string& A, const std::string& B);
  InjectedFault pending_ = nullptr;
};
