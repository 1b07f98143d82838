/*
 * Tests the quick-sort worker: the list BuildList makes and how a halt empties it, the sorter
 * against a byte-wise library sort and a hand-ordered small list, and a whole pass's score in
 * field 3 or its -1 after a stop.
 */
#include <algorithm>

#include "WorkerFixture.h"
#include "core/workers/QuickSort.h"

namespace {

// Takes an explicit length so embedded zero bytes are kept.
std::string S(const char* bytes, std::size_t n) { return std::string(bytes, n); }

TEST(QuickSortList, FirstStrings) {
  std::atomic<bool> halted{false};
  std::vector<std::string> list;
  TQuickSort::BuildList(list, halted);
  ASSERT_EQ(list.size(), 23454u);
  EXPECT_EQ(list[0], S("1\x01", 2));
  EXPECT_EQ(list[1], S("20\x02" "1\x01", 5));
  EXPECT_EQ(list[2], S("45\x03" "20\x02" "1\x01", 8));
  // Each string is a new fragment followed by the previous string, so list[3] is its fragment and
  // then list[2].
  EXPECT_EQ(list[3], S("52\x04", 3) + list[2]);
  std::size_t longest = 0;
  for (const auto& s : list) longest = std::max(longest, s.size());
  EXPECT_EQ(longest, 284u);
  // The string appended at a multiple of 50 holds one fragment: digits and the character i mod 256.
  const std::string& s50 = list[49];
  EXPECT_EQ(static_cast<unsigned char>(s50.back()), 50u);
  EXPECT_EQ(s50.find('\x32'), s50.size() - 1);
}

TEST(QuickSortList, StringsHoldTheByteZero) {
  std::atomic<bool> halted{false};
  std::vector<std::string> list;
  TQuickSort::BuildList(list, halted);
  // i = 256: the fragment's character is 0; the string keeps its full length.
  const std::string& s = list[255];
  ASSERT_NE(s.find('\0'), std::string::npos);
  // A zero byte that is not the last byte shows the string kept the bytes after it.
  EXPECT_GT(s.size(), s.find('\0') + 1);
}

TEST(QuickSortList, AStopLeavesAShorterList) {
  std::atomic<bool> halted{true};
  std::vector<std::string> list;
  TQuickSort::BuildList(list, halted);
  EXPECT_TRUE(list.empty());
}

class QuickSort : public WorkerTest {};

TEST_F(QuickSort, SortsByteWiseLikeTheSortedOrder) {
  std::atomic<bool> halted{false};
  std::vector<std::string> list;
  TQuickSort::BuildList(list, halted);
  std::vector<std::string> expected = list;
  // Bytes compare as unsigned, so 0xff sorts after every ASCII byte.
  std::sort(expected.begin(), expected.end(), [](const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return (unsigned char)x < (unsigned char)y; });
  });
  TQuickSort sorter;
  sorter.QuickSortRange(list, 0, int(list.size()) - 1);
  EXPECT_EQ(list, expected);  // no string lost or duplicated
  EXPECT_EQ(sorter.LastDepth(), 32);
  EXPECT_TRUE(host.Faults().empty());
}

TEST_F(QuickSort, ZeroBytesAndPrefixesOrder) {
  std::vector<std::string> list = {S("a\0b", 3), S("a", 1), S("a\0", 2), S("\xff", 1), S("", 0),
                                   S("a\0a", 3), S("A", 1)};
  TQuickSort sorter;
  sorter.QuickSortRange(list, 0, int(list.size()) - 1);
  // Traced: the empty string first, 'A' before 'a', a prefix before its extensions ("a" < "a\0" <
  // "a\0a" < "a\0b"), and 0xff last as an unsigned byte.
  const std::vector<std::string> expected = {S("", 0),      S("A", 1),      S("a", 1),     S("a\0", 2),
                                             S("a\0a", 3), S("a\0b", 3), S("\xff", 1)};
  EXPECT_EQ(list, expected);
}

TEST_F(QuickSort, OnePassReportsItsScore) {
  RunOnePass<TQuickSort>();
  ASSERT_EQ(host.Changes().size(), 1u);
  EXPECT_EQ(host.Changes()[0].first, 3);
  EXPECT_GT(std::stod(host.Field(3)), 0.0);
  EXPECT_TRUE(host.Faults().empty());
}

TEST_F(QuickSort, AStopBeforeTheSortReportsMinusOneAndChangesNoField) {
  // Halted before the pass, the worker reports -1 for field 3 and writes no field.
  TestHalted.store(true);
  RunOnePass<TQuickSort>();
  EXPECT_EQ(LastReportedResult(3), -1.0);
  EXPECT_TRUE(host.Changes().empty());
}

}  // namespace
