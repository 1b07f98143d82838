// The journal on Windows: %LOCALAPPDATA%\Kelvara\journal.jsonl, its folder made as needed.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/run/Journal.h"

namespace fs = std::filesystem;

TEST(WindowsJournal, LiesUnderLocalAppDataAndMakesItsFolder) {
  std::random_device entropy;
  fs::path local;
  do local = fs::temp_directory_path() / ("kelvara-journal-test-" + std::to_string(entropy()));
  while (!fs::create_directory(local));
  ASSERT_EQ(_putenv_s("LOCALAPPDATA", local.string().c_str()), 0);
  const std::string expected = local.string() + "\\Kelvara\\journal.jsonl";
  EXPECT_EQ(DefaultJournalPath(), expected);
  {
    TJournal journal;
    journal.Start("normal", "6.0.0.154", nlohmann::json::object());
  }
  std::ifstream in(expected, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  const nlohmann::json record = nlohmann::json::parse(text.str().substr(0, text.str().find('\n')));
  EXPECT_EQ(record.at("type"), "start");
  std::error_code ignored;
  fs::remove_all(local, ignored);
}
