// The physical addresses of the memory test's errors, from the kernel's page map: the real one
// (which gives frames to root alone) and a fake one.

#include <unistd.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "MemoryWorkerFixture.h"
#include "core/platform/PhysicalMemory.h"
#include "core/platform/WorkingMemory.h"
#include "core/workers/BadPages.h"
#include "support/FakePageMap.h"

namespace {

constexpr std::uint64_t MiB = 1024 * 1024;

// The suite runs as root, where the page map gives the frames: the word's physical address
// keeps its offset in the page, and the memmap= line names its page.
TEST_F(MemoryWorker, WithRootAFlipIsReportedWithThePhysicalAddressOfItsWord) {
  auto set = std::make_shared<MemoryWorkingSet>(4 * MiB, TwoCpus(), false);
  if (::geteuid() != 0) {  // the page map gives frame numbers to root only
    EXPECT_EQ(set->PhysicalAddressNote(), "physical addresses need root (CAP_SYS_ADMIN)");
    return;
  }
  constexpr std::uint64_t offset = MiB + 0x5a8;
  set->InjectFlip(offset, 0x100);
  RunPass(set, 0, 0);
  EXPECT_EQ(set->PhysicalAddressNote(), "");
  const auto errors = set->FirstErrors();
  ASSERT_EQ(errors.size(), 1u);
  ASSERT_TRUE(errors[0].physicalAddress.has_value());
  const std::uint64_t page = platform::BasePageBytes();
  const std::uint64_t physical = *errors[0].physicalAddress;
  EXPECT_EQ(physical % page, offset % page);  // the set starts on a page
  EXPECT_NE(physical / page, 0u);
  const auto faults = host.Faults();
  ASSERT_EQ(faults.size(), 1u);
  EXPECT_EQ(faults[0].text.rfind("offset 0x1005a8, phys " + badpages::AddressText(physical) + ", expected", 0), 0u)
      << faults[0].text;
  EXPECT_EQ(set->BadPages(), std::vector<std::uint64_t>({physical - physical % page}));
  EXPECT_EQ(badpages::MemmapLine(badpages::MergeAdjacent(set->BadPages(), page)),
            "memmap=4K$" + badpages::AddressText(physical - physical % page));
}

class MemoryPageMap : public MemoryWorker {
 protected:
  // A set whose pages the fake page map puts in frames from firstFrame (0: frames hidden).
  std::shared_ptr<MemoryWorkingSet> MappedSet(std::uint64_t firstFrame, std::uint64_t bytes = 4 * MiB) {
    auto set = std::make_shared<MemoryWorkingSet>(bytes, TwoCpus(), true);
    EXPECT_TRUE(map_.MapWorkingSet(*set, firstFrame));
    return set;
  }
  TempDir dir_;
  FakePageMap map_{dir_};
};

// Errors in two adjacent pages and one far off, two of them in one page.
TEST_F(MemoryPageMap, KnownFramesGiveEachWordsAddressAndTheBadPages) {
  auto set = MappedSet(0x80000);
  const std::uint64_t page = platform::BasePageBytes(), base = 0x80000 * page;
  for (const std::uint64_t offset : {page + 8, 2 * page + 0x10, 2 * page + 0x18}) {
    set->InjectFlip(offset, 0x1);
    RunPass(set, 0, 0);
  }
  set->InjectFlip(3 * MiB, 0x1);
  RunPass(set, 1, 0);
  const auto errors = set->FirstErrors();
  ASSERT_EQ(errors.size(), 4u);
  for (const auto& error : errors) EXPECT_EQ(error.physicalAddress, base + error.mismatch.offset);
  EXPECT_EQ(set->ErrorLines()[1].rfind("offset " + badpages::AddressText(2 * page + 0x10) + ", phys " +
                                       badpages::AddressText(base + 2 * page + 0x10) + ", expected", 0), 0u)
      << set->ErrorLines()[1];
  EXPECT_EQ(set->BadPages(), std::vector<std::uint64_t>({base + page, base + 2 * page, base + 3 * MiB}));
  EXPECT_EQ(set->PhysicalAddressNote(), "");
}

// Errors in more pages than are looked up: the first ones are listed, the rest counted, so that
// the lines that keep the listed pages out of use are not taken for all of them.
TEST_F(MemoryPageMap, PagesBeyondTheListedOnesAreCounted) {
  auto set = MappedSet(0x80000, 8 * MiB);
  const std::uint64_t page = platform::BasePageBytes();
  const std::uint64_t pages = MemoryWorkingSet::KeptBadPages + 2;
  ASSERT_LE(pages * page, set->Bytes());
  for (std::uint64_t at = 0; at < pages; ++at) (void)set->CountError({at * page, 1, 0}, 0, 0);
  (void)set->CountError({(pages - 1) * page + 8, 1, 0}, 0, 0);  // a page already counted
  EXPECT_EQ(set->BadPages().size(), MemoryWorkingSet::KeptBadPages);
  EXPECT_EQ(set->UnlistedBadPages(), 2u);
}

// Without the right every frame reads as 0: the set says why once, and its errors keep their
// offsets alone.
TEST_F(MemoryPageMap, HiddenFramesLeaveTheOffsetsAndOneNote) {
  auto set = MappedSet(0);
  set->InjectFlip(8, 0x3);
  RunPass(set, 0, 0);
  EXPECT_EQ(set->PhysicalAddressNote(), "physical addresses need root (CAP_SYS_ADMIN)");
  ASSERT_EQ(set->ErrorLines().size(), 1u);
  EXPECT_EQ(set->ErrorLines()[0].rfind("offset 0x8, expected", 0), 0u) << set->ErrorLines()[0];
  EXPECT_FALSE(set->FirstErrors()[0].physicalAddress.has_value());
  EXPECT_TRUE(set->BadPages().empty());
}

}  // namespace
