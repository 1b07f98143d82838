/*
 * Helpers shared by the journal tests. They give a fixed machine description, progress with two
 * test scores at a chosen time, and a reader that parses a journal file into one JSON value per
 * line.
 */
#pragma once
// The machine, progress and records of the journal tests.

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/run/Journal.h"
#include "support/TempDir.h"

namespace {

const nlohmann::json kMachine = {{"cpu", "test"}};

RunProgress ProgressAt(double seconds, double quicksortScore) {
  return {seconds, {{"quicksort", 3, quicksortScore}, {"prime", 2, 10.5}}};
}

std::vector<nlohmann::json> Lines(const std::filesystem::path& file) {
  std::vector<nlohmann::json> records;
  std::istringstream lines(ReadFileBytes(file));
  // Each line is parsed on its own, so any torn or non-JSON line makes nlohmann::json::parse throw
  // and fails the calling test.
  for (std::string line; std::getline(lines, line);) records.push_back(nlohmann::json::parse(line));
  return records;
}

}  // namespace
