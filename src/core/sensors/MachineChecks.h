#pragma once
// Machine checks: the errors the CPU's own checking banks report (a corrected cache or bus
// error, a memory error the controller saw, a fatal one), which the kernel counts per bank and
// logs. The files under machinecheck/ in sysfs hold the banks' control masks, not counts, so
// the log is where they are read: the "mce: [Hardware Error]: ..." lines on x86, the lines of
// the AMD decoder ("[Hardware Error]: CPU:2 (19:21:0) MC5_STATUS[...]: 0x..."), and the
// firmware's reports ("{1}[Hardware Error]: Hardware error from APEI ...").
//
// The thermal lines of the same driver ("mce: CPU2: Core temperature above threshold") carry no
// [Hardware Error] tag and are no machine check.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/platform/Translatable.h"

namespace platform {
class KernelLog;
}

namespace sensors {

// The text of a kernel log record: "prio,seq,usec,flags;text" and the "[  12.345678] text" of
// a dmesg line both give "text"; any other line is its own text.
std::string RecordText(const std::string& record);

// The machine checks of consecutive records, one text per event:
//   "machine check: CPU 2 bank 5 status 0xbea0000000000108 address 0x1ffff86a940"
// (the address where a record after the event's gives it). Records that tell an error but no
// CPU and bank (a firmware report) are one text "kernel hardware error: <the first such
// record>" when no event is among them. The lines detailing an event (TSC, ADDR, MISC,
// PROCESSOR, RIP) and the summary "Machine check events logged" (which some kernels also log
// after thermal throttling) are never an event of their own.
std::vector<std::string> MachineCheckTexts(const std::vector<std::string>& records);

struct MachineCheckState {
  bool available = false;
  // Why it cannot be read, when not available.
  Sentence reason = Sentence("SensorText", TRANSLATABLE("SensorText", "没有读取内核日志"));
  std::uint64_t count = 0;          // machine checks read from the log
  std::vector<std::string> latest;  // the texts of the latest of them, at most LatestKept
  bool overwritten = false;         // records were overwritten before they could be read
  Sentence readError;               // a later read that failed, when one did
  static constexpr std::size_t LatestKept = 10;
};

// The kernel log, read for machine checks.
class MachineCheckLog {
 public:
  // fromBoot: every record the kernel still holds; otherwise those written from now on.
  MachineCheckLog(const std::string& path, bool fromBoot);
  ~MachineCheckLog();
  MachineCheckLog(const MachineCheckLog&) = delete;
  MachineCheckLog& operator=(const MachineCheckLog&) = delete;

  // The machine checks logged since the last call (or since the log was opened).
  std::vector<std::string> ReadNew();
  const MachineCheckState& State() const { return state_; }

 private:
  std::unique_ptr<platform::KernelLog> log_;
  MachineCheckState state_;
};

// Every machine check the kernel log still holds, for a look at the machine outside a run.
MachineCheckState ReadMachineChecksSinceBoot(const std::string& path);

// For a person: whether the log can be read, the count and the latest events.
std::vector<std::string> MachineCheckLines(const MachineCheckState& state, const Language& language = EnglishLanguage());

// {"available": false, "reason": ...} or {"available": true, "count": n, "latest": [...]}.
nlohmann::json ToJson(const MachineCheckState& state);

}  // namespace sensors
