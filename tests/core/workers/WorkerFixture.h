#pragma once
// Every worker test: a fake host, the test state reset, the drives and the program folder aimed
// into a temporary folder; at the end all worker threads gone, RunningThreads 0, no file left.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>

#include <gtest/gtest.h>

#include "FakeHost.h"
#include "core/platform/Drives.h"
#include "core/platform/Files.h"
#include "support/TempDir.h"
#include "support/UserFolders.h"
#include "core/workers/Contract.h"
#include "core/workers/FaultInjection.h"
#include "core/workers/TempFileName.h"
#include "core/workers/TestState.h"

// The number of the workers' temporary files (named after TempFilePrefix) in a folder.
inline int CountTemp(const std::filesystem::path& folder) {
  int n = 0;
  if (!std::filesystem::exists(folder)) return 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().filename().string().starts_with(workers::TempFilePrefix)) ++n;
  return n;
}

// Bytes this process has handed to write calls so far, on all its threads (wchar of
// /proc/self/io): shows that a worker wrote its files, which it deletes again before it ends.
inline std::uint64_t BytesWrittenByThisProcess() {
  std::ifstream io("/proc/self/io");
  std::string key;
  std::uint64_t value = 0;
  while (io >> key >> value)
    if (key == "wchar:") return value;
  ADD_FAILURE() << "no write count in /proc/self/io";
  return 0;
}

class WorkerTest : public ::testing::Test {
 public:
  void SetUp() override {
    TestHalted.store(false);
    RunningThreads.store(0);
    SetTestMode("");
    ClearInjectedFaults();
    drives = AimDrivesAt(dir);
    platform::OverrideProgramFolder(dir.Sub("program").string());
    setenv(kCacheHomeVariable, dir.Sub("cache").string().c_str(), 1);
    SetTestHost(&host);
  }

  void TearDown() override {
    EXPECT_TRUE(WaitForWorkerThreads(std::chrono::seconds(120)));
    EXPECT_EQ(RunningThreads.load(), 0);
    SetTestHost(nullptr);
    platform::OverrideProgramFolder("");
    ClearInjectedFaults();
    if (checkNothingLeft) {
      for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path()))
        if (!entry.is_directory() && entry.path().filename().string().starts_with(workers::TempFilePrefix))
          ADD_FAILURE() << "left behind: " << entry.path();
    }
  }

  // Starts a worker as the controller does: RunningThreads + 1, created running.
  template <class W>
  std::shared_ptr<W> Start() {
    RunningThreads.fetch_add(1);
    return TThread::Create<W>();
  }

  // Runs one pass of W to its report and waits for its thread.
  template <class W>
  void RunOnePass() {
    Start<W>();
    ASSERT_TRUE(WaitForWorkerThreads(std::chrono::seconds(120)));
  }

  TempDir dir;
  std::string drives;
  FakeHost host;
  bool checkNothingLeft = true;
};
