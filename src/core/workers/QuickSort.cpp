#include "core/workers/QuickSort.h"

#include <utility>

#include "core/workers/Protected.h"
#include "core/workers/ResultCheck.h"
#include "core/workers/TestState.h"

void TQuickSort::BuildList(std::vector<std::string>& list, const std::atomic<bool>& halted) {
  std::string s;
  std::int32_t a = 8;
  std::int32_t b = 975;
  for (std::int32_t i = 1; i <= Count; ++i) {
    a = (((a + 7) ^ i) % 500) + i;
    b = ((a * i) % ((b ^ 5) + 1)) ^ i;
    if (i % 50 == 0) s.clear();
    const std::int32_t v = ((((b + i) % 4) * 5) ^ i) ^ a;
    std::string fragment = std::to_string(v);
    fragment += static_cast<char>(static_cast<unsigned char>(i % 256));
    s.insert(0, fragment);
    if (halted.load(std::memory_order_relaxed)) break;
    list.push_back(s);
  }
}

namespace {
// The checksum of the sorted list, derived once from BuildList's 23454 strings sorted by
// std::sort (not by this worker); the check's test recomputes it the same way.
constexpr std::uint64_t SortedListChecksum = 0xdd32801a64e286a7ull;

// What the checksum takes of a string: its size and its first FingerprintBytes bytes. No two
// different strings of the list agree in all of these (the check's test shows it), so the
// checksum, taken position by position, is the known one only for the list in sorted order.
constexpr std::size_t FingerprintBytes = 24;
}  // namespace

void TQuickSort::CheckSorted(const std::vector<std::string>& list) {
  workers::ExpectEqual("sorted list size", Count, list.size());
  std::uint64_t sum = workers::ChecksumStart;
  std::uint64_t previous = 0;  // the first 8 bytes of the string above, most significant first
  for (std::size_t i = 0; i < list.size(); ++i) {
    const std::string& text = list[i];
    // A string's words are mixed apart from the running sum, so that only one multiplication
    // per string waits for the string before it.
    std::uint64_t fingerprint = workers::ChecksumAdd(workers::ChecksumStart, text.size());
    for (std::size_t at = 0; at < FingerprintBytes; at += 8)
      fingerprint = workers::ChecksumAdd(fingerprint, workers::TextWord(text, at));
    sum = workers::ChecksumAdd(sum, fingerprint);
    // First bytes that differ order the strings as a full comparison would (a zero pad sorts
    // like the end of a shorter string); strings that agree in them are ordered by the checksum.
    const std::uint64_t ordered = __builtin_bswap64(workers::TextWord(text, 0));
    if (ordered < previous)
      throw WrongResultError("sorted list order at index " + std::to_string(i) +
                             ": expected ascending, found a string that sorts before the one above it");
    previous = ordered;
  }
  workers::ExpectEqual("sorted list checksum", SortedListChecksum, sum, true);
}

namespace {
// One level's exchanges: list[L..R] split around a copy of its middle string; where the two
// scans ended (I, J). Apart from the protected part's body so that the scans keep their
// indices in registers (in the body, what the part captures leaves too few).
__attribute__((noinline)) std::pair<int, int> Partition(std::vector<std::string>& list, int L, int R) {
  int I = L;
  int J = R;
  const std::string P = list[std::size_t((L + R) / 2)];
  while (I <= J) {
    while (list[std::size_t(I)].compare(P) < 0) ++I;
    while (list[std::size_t(J)].compare(P) > 0) --J;
    if (I <= J) {
      std::swap(list[std::size_t(I)], list[std::size_t(J)]);
      ++I;
      --J;
    }
  }
  return {I, J};
}

// One level of the sort: its exchanges, then each side that is left through sortSide.
template <class SortSide>
void SortLevel(std::vector<std::string>& list, int L, int R, SortSide&& sortSide) {
  const auto [I, J] = Partition(list, L, R);
  if (L < J) sortSide(L, J);
  if (I < R) sortSide(I, R);
}

void SortUnprotected(std::vector<std::string>& list, int L, int R) {
  SortLevel(list, L, R, [&list](int l, int r) { SortUnprotected(list, l, r); });
}
}  // namespace

void TQuickSort::QuickSortRange(std::vector<std::string>& list, int L, int R) {
  if (++depth_ > maxDepth_) maxDepth_ = depth_;
  workers::ProtectedPart(*this, [&] {
    if (pending_) {
      const InjectedFault fault = pending_;
      pending_ = nullptr;
      fault();
    }
    SortLevel(list, L, R, [&](int l, int r) { QuickSortRange(list, l, r); });
  });
  --depth_;
}

bool TQuickSort::ReplayPass() {
  std::vector<std::string> list;
  const std::atomic<bool> goOn{false};
  BuildList(list, goOn);
  SortUnprotected(list, 0, int(list.size()) - 1);
  return workers::WrongResultIn([&] { CheckSorted(list); });
}

void TQuickSort::Execute() {
  workers::RunGuarded(*this, [this] { Run(); }, [] { ReportScore(Step); });
}

void TQuickSort::Run() {
  RequestRandomPriority();
  std::vector<std::string> list;
  BuildList(list, TestHalted);
  pending_ = TakeInjectedFault(ClassName(), FaultSite::ProtectedPart);
  depth_ = 0;
  maxDepth_ = 0;
  const PassTimer timer;
  if (!TestHalted.load() && !list.empty()) QuickSortRange(list, 0, int(list.size()) - 1);
  timer.StoreScore(Step, NominalCount);
  if (ResultChecking() && !TestHalted.load()) CheckSorted(list);
  list = {};
  ReportScore(Step);
}
