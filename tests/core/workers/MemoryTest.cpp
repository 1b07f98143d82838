#include "core/workers/Memory.h"

#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <array>
#include <cstdint>
#include <set>
#include <vector>

#include "MemoryWorkerFixture.h"
#include "WorkerFixture.h"
#include "core/platform/WorkingMemory.h"

namespace {

using memtest::Pattern;
using memtest::Stores;
constexpr std::uint64_t MiB = 1024 * 1024;

// Runs body once with each instruction set this CPU runs and the loops were compiled for.
template <class Body>
void OnEveryInstructionSet(Body&& body) {
  for (const std::int64_t target : hwy::SupportedAndGeneratedTargets()) {
    SCOPED_TRACE(hwy::TargetName(target));
    hwy::SetSupportedTargetsForTest(target);
    body();
  }
  hwy::SetSupportedTargetsForTest(0);
}

// count words that start skew words after a cache-line boundary, with a guard word after them.
struct Buffer {
  Buffer(std::size_t count, std::size_t skew) : storage(count + skew + 9) {
    const auto address = reinterpret_cast<std::uintptr_t>(storage.data());
    words = storage.data() + (64 - address % 64) % 64 / 8 + skew;
  }
  std::vector<std::uint64_t> storage;
  std::uint64_t* words;
};

const Pattern allPatterns[] = {Pattern::WalkingOnes, Pattern::WalkingZeros, Pattern::OwnAddress, Pattern::Random};

// The loops take whole groups of 64 words (from an index that is a multiple of 64) and do the
// words before the first group and after the last one singly; the stores stream only where the
// groups are aligned. Each start below is a different mix of these.
struct Start {
  std::uint64_t firstIndex;
  std::size_t skew;
} const starts[] = {{4096, 0}, {4093, 0}, {4093, 5}, {4101, 1}};

TEST(MemoryLoops, EveryInstructionSetWritesExactlyThePatternsWords) {
  constexpr std::size_t count = 64 * 5 + 13;
  OnEveryInstructionSet([&] {
    for (const Start& start : starts) {
      for (const Stores stores : {Stores::Cached, Stores::Streaming}) {
        for (const Pattern pattern : allPatterns) {
          SCOPED_TRACE(testing::Message() << "first index " << start.firstIndex << ", skew " << start.skew
                                          << ", pattern " << int(pattern)
                                          << (stores == Stores::Streaming ? ", streaming" : ", cached"));
          Buffer buffer(count, start.skew);
          const std::uint64_t first = start.firstIndex;
          memtest::Fill(buffer.words, count, first, pattern, 99, stores);
          std::size_t wrong = 0;
          for (std::size_t i = 0; i < count; ++i) wrong += buffer.words[i] != memtest::Word(pattern, first + i, 99);
          EXPECT_EQ(wrong, 0u);
          EXPECT_EQ(buffer.words[count], 0u) << "written past the end";
          EXPECT_EQ(memtest::Check(buffer.words, count, first, pattern, 99, [](auto&) {}), 0u);
          if (pattern != Pattern::Random) continue;
          EXPECT_EQ(memtest::MovingInversions(buffer.words, count, first, 99, [](auto&) {}), 0u);
          for (std::size_t i = 0; i < count; ++i) wrong += buffer.words[i] != memtest::Word(pattern, first + i, 99);
          EXPECT_EQ(wrong, 0u) << "moving inversions left other words behind";
        }
      }
    }
  });
}

TEST(MemoryLoops, AFlipAnywhereIsFoundAtItsExactOffset) {
  constexpr std::size_t count = 200;
  constexpr std::uint64_t firstIndex = 1000;  // 24 single words, groups at 24, 88 and 152 (whole up to 152), a tail
  // The head's first and last words; a group's first word, the middle of a vector in its first
  // and third rows, two words of one vector, its last word; words in two groups; the last
  // group's last word; the tail's first and last words.
  const std::vector<std::size_t> cases[] = {{0}, {23}, {24}, {27}, {24 + 16 + 5}, {30, 31}, {87},
                                            {88}, {40, 100}, {151}, {152}, {199}};
  OnEveryInstructionSet([&] {
    for (const std::size_t skew : {0, 5}) {
      for (const auto& flipped : cases) {
        for (const Pattern pattern : allPatterns) {
          for (const bool inversions : {false, true}) {
            if (inversions && pattern != Pattern::Random) continue;
            SCOPED_TRACE(testing::Message() << "skew " << skew << ", first flip at " << flipped[0] << ", pattern "
                                            << int(pattern) << (inversions ? ", moving inversions" : ""));
            Buffer buffer(count, skew);
            memtest::Fill(buffer.words, count, firstIndex, pattern, 7);
            for (const std::size_t at : flipped) buffer.words[at] ^= std::uint64_t{1} << (at % 64);
            std::vector<memtest::Mismatch> found;
            const auto sink = [&](const memtest::Mismatch& m) { found.push_back(m); };
            const std::size_t n = inversions ? memtest::MovingInversions(buffer.words, count, firstIndex, 7, sink)
                                             : memtest::Check(buffer.words, count, firstIndex, pattern, 7, sink);
            EXPECT_EQ(n, flipped.size());
            ASSERT_EQ(found.size(), flipped.size());
            for (std::size_t k = 0; k < found.size(); ++k) {
              const std::size_t at = flipped[k];
              EXPECT_EQ(found[k].offset, (firstIndex + at) * 8);
              EXPECT_EQ(found[k].expected, memtest::Word(pattern, firstIndex + at, 7));
              EXPECT_EQ(found[k].expected ^ found[k].found, std::uint64_t{1} << (at % 64));
            }
          }
        }
      }
    }
  });
}

TEST(MemoryPatterns, ACheckFindsAFlippedBitWithItsOffsetAndBits) {
  constexpr std::size_t count = 4096, firstIndex = 1000, bad = 777;
  struct Case {
    const char* name;
    Pattern pattern;
    bool movingInversions;
  } cases[] = {{"walking ones", Pattern::WalkingOnes, false},
               {"walking zeros", Pattern::WalkingZeros, false},
               {"own address", Pattern::OwnAddress, false},
               {"random", Pattern::Random, false},
               {"moving inversions", Pattern::Random, true}};
  std::vector<std::uint64_t> words(count);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    memtest::Fill(words.data(), count, firstIndex, c.pattern, 42);
    words[bad] ^= (std::uint64_t{1} << 5) | (std::uint64_t{1} << 63);
    std::vector<memtest::Mismatch> found;
    const auto sink = [&](const memtest::Mismatch& m) { found.push_back(m); };
    const std::size_t n = c.movingInversions
                              ? memtest::MovingInversions(words.data(), count, firstIndex, 42, sink)
                              : memtest::Check(words.data(), count, firstIndex, c.pattern, 42, sink);
    ASSERT_EQ(n, 1u);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].offset, (firstIndex + bad) * 8);
    EXPECT_EQ(found[0].expected ^ found[0].found, (std::uint64_t{1} << 5) | (std::uint64_t{1} << 63));
    EXPECT_EQ(found[0].expected, memtest::Word(c.pattern, firstIndex + bad, 42));
  }
  // Moving inversions leave the random pattern behind (the next pass checks it), repaired word aside.
  words[bad] = memtest::Word(Pattern::Random, firstIndex + bad, 42);
  EXPECT_EQ(memtest::Check(words.data(), count, firstIndex, Pattern::Random, 42, [](auto&) {}), 0u);
}

TEST(MemoryPatterns, PatternsHoldWhatTheirNamesSay) {
  for (std::uint64_t i = 0; i < 200; ++i) {
    EXPECT_EQ(std::popcount(memtest::Word(Pattern::WalkingOnes, i, 3)), 1);
    EXPECT_EQ(std::popcount(memtest::Word(Pattern::WalkingZeros, i, 3)), 63);
    EXPECT_EQ(memtest::Word(Pattern::OwnAddress, i, 3), i * 8);
  }
  EXPECT_NE(memtest::Word(Pattern::WalkingOnes, 0, 3), memtest::Word(Pattern::WalkingOnes, 1, 3));
  EXPECT_NE(memtest::Word(Pattern::Random, 5, 1), memtest::Word(Pattern::Random, 5, 2));
  // Random data over many groups: no word repeats, and every bit is set in about half the words
  // (a standard deviation is 32 words here).
  constexpr std::size_t words = 4096;
  std::set<std::uint64_t> seen;
  std::array<std::size_t, 64> setBits{};
  for (std::uint64_t i = 0; i < words; ++i) {
    const std::uint64_t word = memtest::Word(Pattern::Random, i, 3);
    seen.insert(word);
    for (int bit = 0; bit < 64; ++bit) setBits[bit] += word >> bit & 1;
  }
  EXPECT_EQ(seen.size(), words);
  for (int bit = 0; bit < 64; ++bit) EXPECT_NEAR(double(setBits[bit]), words / 2.0, 200.0) << "bit " << bit;
}

TEST(MemoryPatterns, DescriptionNamesOffsetWordsAndFlippedBits) {
  EXPECT_EQ(memtest::Describe({0x1a8, 0xff, 0x20077}),
            "offset 0x1a8, expected 0x00000000000000ff, found 0x0000000000020077, "
            "flipped bits 3, 7, 17");
}

TEST(MemorySize, DefaultCapAndRefusal) {
  const std::uint64_t GiB = 1024 * MiB;
  EXPECT_EQ(memtest::ChooseSize(0, 10 * GiB), (10 * GiB / 10 * 7) / 4096 * 4096);  // 70 %
  EXPECT_EQ(memtest::ChooseSize(0, 600 * MiB), 344 * MiB);                         // 256 MiB stay free
  EXPECT_EQ(memtest::ChooseSize(1 * GiB, 2 * GiB), 1 * GiB);
  struct Refused {
    std::uint64_t asked, available;
    const char* says;
  } refused[] = {{3 * GiB, 3 * GiB, "asked 3072 MiB, available 3072 MiB"},
                 {0, 200 * MiB, "asked 0 MiB, available 200 MiB"}};
  for (const Refused& r : refused) {
    try {
      (void)memtest::ChooseSize(r.asked, r.available);
      ADD_FAILURE() << "accepted " << r.asked;
    } catch (const EnvironmentError& e) {
      EXPECT_NE(std::string(e.what()).find(r.says), std::string::npos) << e.what();
    }
  }
  EXPECT_THROW((void)memtest::ChooseSize(0, std::nullopt), EnvironmentError);
}

TEST(MemorySize, ParsesSizesWithUnits) {
  struct Case {
    const char* text;
    std::optional<std::uint64_t> bytes;
  } cases[] = {{"4096", 4096},         {"512M", 512 * MiB}, {"2G", 2048 * MiB}, {"1.5g", 1536 * MiB},
               {"64KiB", 64 * 1024},  {"1T", 1024 * 1024 * MiB}, {"", std::nullopt},
               {"12Q", std::nullopt}, {"-1G", std::nullopt}, {"G", std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(memtest::ParseSize(c.text), c.bytes) << c.text;
}

TEST_F(MemoryWorker, AnInjectedFlipIsAFaultWithItsOffsetAndBits) {
  auto set = std::make_shared<MemoryWorkingSet>(4 * MiB, TwoCpus(), false);
  set->InjectFlip(3 * MiB + 64, 0x10);  // in the second block, which chain 1's first pass takes
  RunPass(set, 1, 0);
  const auto faults = host.Faults();
  ASSERT_EQ(faults.size(), 1u);
  EXPECT_EQ(faults[0].module, "TMemory");
  EXPECT_EQ(faults[0].kind, FaultKind::WrongResult);
  EXPECT_EQ(faults[0].text.rfind("offset 0x300040,", 0), 0u) << faults[0].text;
  EXPECT_NE(faults[0].text.find("flipped bits 4 (written on CPU"), std::string::npos) << faults[0].text;
  EXPECT_TRUE(TestHalted.load());
}

TEST_F(MemoryWorker, KeepGoingCountsErrorsAndTheRunGoesOn) {
  auto set = std::make_shared<MemoryWorkingSet>(4 * MiB, TwoCpus(), true);
  set->InjectFlip(8, 0x3);
  RunPass(set, 0, 0);
  set->InjectFlip(2 * MiB, 0x1);
  RunPass(set, 0, 1);  // the blocks rotate: the second pass of chain 0 takes block 1
  // Each pass after the first checks what the other left behind: nothing wrong there.
  RunPass(set, 1, 0);
  RunPass(set, 1, 1);
  EXPECT_TRUE(host.Faults().empty());
  EXPECT_FALSE(TestHalted.load());
  EXPECT_EQ(set->Errors(), 2u);
  const auto lines = set->ErrorLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("offset 0x8,"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("flipped bits 0, 1"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("offset 0x200000,"), std::string::npos) << lines[1];
  EXPECT_GE(set->BytesMoved(), 4 * 11 * 2 * MiB);
}

TEST_F(MemoryWorker, StopEndsAPassEarlyAndLeavesNoContentToCheck) {
  auto set = std::make_shared<MemoryWorkingSet>(8 * MiB, TwoCpus(), false);
  TestHalted.store(true);
  RunPass(set, 0, 0);
  TestHalted.store(false);
  RunPass(set, 1, 1);  // takes block 0, where the halted pass left nothing known
  EXPECT_TRUE(host.Faults().empty());
}

// Every pattern of a pass does its own work: a flip planted right after one pattern's fill
// is found, once, by that pattern's check and only there.
TEST_F(MemoryWorker, EveryPatternFindsAFlipPlantedAfterItsFill) {
  const memtest::Pattern patterns[] = {memtest::Pattern::WalkingOnes, memtest::Pattern::WalkingZeros,
                                       memtest::Pattern::OwnAddress, memtest::Pattern::Random};
  for (const memtest::Pattern pattern : patterns) {
    SCOPED_TRACE(static_cast<int>(pattern));
    auto set = std::make_shared<MemoryWorkingSet>(4 * MiB, TwoCpus(), true);
    set->InjectFlip(8, 0x4, pattern);
    RunPass(set, 0, 0);
    ASSERT_EQ(set->Errors(), 1u);
    const memtest::Mismatch found = set->FirstErrors().at(0).mismatch;
    EXPECT_EQ(found.offset, 8u);
    EXPECT_EQ(found.found ^ found.expected, 0x4u);
    if (pattern != memtest::Pattern::Random) {  // the other patterns' words are known: index 1, pass 0
      EXPECT_EQ(found.expected, memtest::Word(pattern, 1, 0));
    }
  }
}

// Of many wrong words the set keeps the first 16 it found, in the order found; all are counted.
TEST_F(MemoryWorker, MoreThanSixteenWrongWordsListTheFirstSixteen) {
  auto set = std::make_shared<MemoryWorkingSet>(4 * MiB, TwoCpus(), true);
  RunPass(set, 0, 0);  // leaves its random words in block 0
  MemoryWorkingSet::Block* block = set->Take(0);
  ASSERT_NE(block, nullptr);
  constexpr std::size_t kWrong = 20;
  for (std::size_t k = 0; k < kWrong; ++k) block->words[k * 8] ^= 1;
  set->Release(*block, block->lastSeed, block->lastCpu);
  RunPass(set, 1, 1);  // takes block 0 and first checks what was left there
  EXPECT_EQ(set->Errors(), kWrong);
  const auto kept = set->FirstErrors();
  ASSERT_EQ(kept.size(), 16u);
  for (std::size_t k = 0; k < kept.size(); ++k) EXPECT_EQ(kept[k].mismatch.offset, k * 8 * sizeof(std::uint64_t)) << k;
  EXPECT_EQ(set->ErrorLines().size(), 16u);
}

}  // namespace
