#include "support/TempDir.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

TempDir::TempDir() {
  std::random_device entropy;
  for (;;) {
    fs::path candidate = fs::temp_directory_path() / ("kelvara-test-" + std::to_string(entropy()));
    if (fs::create_directory(candidate)) {
      path_ = candidate;
      return;
    }
  }
}

TempDir::~TempDir() {
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

fs::path TempDir::Sub(const std::string& name) const {
  fs::path sub = path_ / name;
  fs::create_directories(sub);
  return sub;
}

std::string ReadFileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string AimDrivesAt(const TempDir& dir, const std::string& extra) {
  std::ostringstream value;
  value << "c=" << dir.Sub("c").string() << ":fixed";
  std::istringstream entries(extra);
  for (std::string entry; std::getline(entries, entry, ';');) {
    if (entry.empty()) continue;
    const auto eq = entry.find('=');
    const auto colon = entry.rfind(':');
    const std::string letter = entry.substr(0, eq);
    const std::string folder = entry.substr(eq + 1, colon - eq - 1);
    value << ';' << letter << '=' << dir.Sub(folder).string() << entry.substr(colon);
  }
  setenv("KELVARA_DRIVES", value.str().c_str(), 1);
  return value.str();
}
