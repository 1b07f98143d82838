#pragma once
// kvstress started as a separate process with its drives, journal and kernel log in a temporary
// folder: the fixture of the program's tests.

#include <chrono>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/sensors/FakeKernelLog.h"
#include "core/sensors/FakeSysfs.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"
#include "support/UserFolders.h"

namespace fs = std::filesystem;
using nlohmann::json;

inline constexpr auto kWait = std::chrono::seconds(120);

// The code points of UTF-8 text.
inline std::u32string CodePoints(const std::string& text) {
  std::u32string points;
  for (std::size_t at = 0; at < text.size();) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    char32_t point = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t next = at + 1; next < at + length && next < text.size(); ++next)
      point = point << 6 | (static_cast<unsigned char>(text[next]) & 0x3F);
    points.push_back(point);
    at += length;
  }
  return points;
}

class Kvstress : public testing::Test {
 protected:
  void SetUp() override {
    command.SetVariable("KELVARA_DRIVES", AimDrivesAt(dir));
    command.SetVariable(kStateHomeVariable, state.string());
    AppendKernelRecords(kernelLog, {});  // an empty kernel log, whatever the machine's own holds
    command.SetVariable("KELVARA_KMSG", kernelLog.string());
  }

  void Start(const std::vector<std::string>& arguments, const std::string& executable = KVSTRESS_PROGRAM) {
    command.program = executable;
    command.arguments = arguments;
    ASSERT_NO_THROW(program.emplace(command));
  }

  int Finish() {
    const ChildEnd end = program->Finish(kWait);
    EXPECT_FALSE(end.timedOut);
    EXPECT_TRUE(end.Exited()) << end;
    errors += program->TakeErr();
    return end.exitCode;
  }

  // Waits until standard error shows text.
  void WaitForError(const std::string& text) {
    (void)program->WaitForText(ChildProcess::Stream::Err, text, kWait);
    errors += program->TakeErr();
    ASSERT_NE(errors.find(text), std::string::npos) << errors;
  }

  // The sensors are read from a fake tree of a real machine's layout.
  void UseSysfs(const SysfsFiles& files) {
    const fs::path root = dir.Sub("sysfs");
    WriteSysfs(root, files);
    command.SetVariable("KELVARA_SYSFS", root.string());
  }

  json Summary() { return json::parse(ReadFileBytes(dir.path() / "summary.json")); }

  // The lines of standard error from the first that starts with prefix (the verdict) to the end.
  std::vector<std::string> LinesFrom(const std::string& prefix) const {
    std::vector<std::string> lines;
    std::istringstream stream(errors);
    for (std::string line; std::getline(stream, line);)
      if (!lines.empty() || line.rfind(prefix, 0) == 0) lines.push_back(line);
    return lines;
  }
  std::string SummaryPath() const { return (dir.path() / "summary.json").string(); }

  // The arguments that draw the run's chart into plot, where the build has kvplot to draw it.
  static std::vector<std::string> PlotArguments(const fs::path& plot) {
    if (!KVPLOT_BUILT) return {};
    return {"--plot", plot.string()};
  }
  static std::vector<std::string> Joined(std::vector<std::string> first, const std::vector<std::string>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
  }

  // The whole records of the journal; a line torn by a crash is left out.
  std::vector<json> JournalRecords() const {
    std::vector<json> records;
    std::istringstream lines(ReadFileBytes(state / "kelvara" / "journal.jsonl"));
    for (std::string line; std::getline(lines, line);)
      if (json record = json::parse(line, nullptr, false); !record.is_discarded()) records.push_back(record);
    return records;
  }

  TempDir dir;
  fs::path state = dir.Sub("state");
  fs::path kernelLog = dir.path() / "kmsg";
  ChildCommand command{KVSTRESS_PROGRAM};
  std::optional<ChildProcess> program;
  std::string errors;
};
