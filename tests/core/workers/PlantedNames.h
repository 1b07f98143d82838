#pragma once
// Every name a pass of the peripherals test can draw, planted before it runs.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/platform/Files.h"
#include "core/workers/Peripherals.h"

namespace {

// What PlantEveryName plants: links to victim in linkFolder, empty files in fileFolder (when
// set); the names it planted, by r.
std::filesystem::path victim, linkFolder, fileFolder;
std::vector<std::string> planted;

// Every name the pass can draw, planted from the worker's own thread (an injected function at
// the start of its run), whose names they are.
void PlantEveryName() {
  planted.clear();
  for (std::uint32_t r = 0; r < 10000; ++r) {
    planted.push_back(TPeripherals::BaseName(r));
    if (!linkFolder.empty()) std::filesystem::create_symlink(victim, linkFolder / planted.back());
    if (!fileFolder.empty()) platform::WriteWholeFile((fileFolder / planted.back()).string(), "");
  }
}

}  // namespace
