#pragma once
// The machine's own memory error counters: the kernel's EDAC memory controllers under
// <sysfs>/devices/system/edac/mc/. With ECC memory the controller corrects single-bit errors
// silently and counts them; a rising count names a failing module long before a test sees a
// wrong word.
//
// Each controller mcN has ce_count and ue_count (corrected and uncorrected errors since boot).
// Its modules are dimmN (dimm_label, dimm_ce_count, dimm_ue_count) or, on older drivers,
// csrowN with chM_dimm_label and chM_ce_count per channel (the row's ue_count is not split by
// channel, so its channels carry no uncorrected count).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/platform/Translatable.h"
#include "core/sensors/MachineChecks.h"

namespace sensors {

// One controller or one module on it; a count that could not be read is empty, never zero.
struct ErrorCounts {
  std::string name;   // "mc0", "mc0/dimm2", "mc0/csrow1/ch0"
  std::string label;  // the module's label ("CPU_SrcID#0_Ha#0_Chan#1_DIMM#0"); empty for a controller
  std::optional<std::uint64_t> corrected;
  std::optional<std::uint64_t> uncorrected;
  bool countsUncorrected = true;  // false for a csrow channel: its row's count is not split by channel
};

struct HardwareErrors {
  bool available = false;
  Sentence reason;                      // why nothing can be read, when not available
  std::vector<ErrorCounts> controllers;
  std::vector<ErrorCounts> modules;
  std::vector<std::string> unreadable;  // the counter files that exist but could not be read
  MachineCheckState machineChecks;      // from the kernel log, where the reader has read it
};

// Reads every counter under root (the sysfs mount; tests give fake trees).
HardwareErrors ReadHardwareErrors(const std::string& root);

// What rose from before to now, one text per module and kind:
// "corrected memory errors: +3 on DIMM \"CPU_SrcID#0_Ha#0_Chan#1_DIMM#0\"". A controller's rise
// that its modules do not account for is told for the controller ("on memory controller mc0").
std::vector<std::string> ErrorIncreases(const HardwareErrors& before, const HardwareErrors& now);

// The counters for a person, in language: one line per controller and module, the unreadable
// files, or why there are none.
std::vector<std::string> HardwareErrorLines(const HardwareErrors& errors, const Language& language = EnglishLanguage());

// {"available": false, "reason": ...}, or the counters of each controller and module; with
// "machine_checks" (see ToJson(MachineCheckState)) either way.
nlohmann::json ToJson(const HardwareErrors& errors);

}  // namespace sensors
