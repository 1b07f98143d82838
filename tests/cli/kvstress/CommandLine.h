#pragma once
// kvstress's command line as the tests give it: the arguments after the program's name.

#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "cli/kvstress/Options.h"

inline ParsedCommandLine Parse(std::vector<const char*> arguments) {
  arguments.insert(arguments.begin(), "kvstress");
  return ParseCommandLine(int(arguments.size()), arguments.data());
}

// The options of a command line the test expects to be valid (a failure says why it was not).
inline StressOptions Options(std::vector<const char*> arguments) {
  const ParsedCommandLine parsed = Parse(std::move(arguments));
  EXPECT_TRUE(parsed.options) << parsed.message;
  return parsed.options.value_or(StressOptions{});
}
