#pragma once
// Compares byte strings without printing them: their bytes may be anything (a program file, a
// scrambled certificate), and printed they could hold text that a test runner reads as its own.

#include <algorithm>
#include <cstddef>
#include <string_view>

#include <gtest/gtest.h>

// Succeeds when actual and expected hold the same bytes; a failure gives the two sizes and the
// first offset at which they differ.
inline ::testing::AssertionResult SameBytes(std::string_view actual, std::string_view expected) {
  const auto differ = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
  if (differ.first == actual.end() && differ.second == expected.end()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << actual.size() << " bytes where " << expected.size()
                                       << " were expected, first different at offset "
                                       << static_cast<std::size_t>(differ.first - actual.begin());
}
