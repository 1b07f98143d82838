#pragma once
// The memory worker's passes on a working set, run on a worker thread as the run runs them.

#include <memory>
#include <vector>

#include "WorkerFixture.h"
#include "core/platform/WorkingMemory.h"
#include "core/workers/Memory.h"

class MemoryWorker : public WorkerTest {
 protected:
  void RunPass(const std::shared_ptr<MemoryWorkingSet>& set, int chain, std::uint64_t pass) {
    RunningThreads.fetch_add(1);
    TThread::Create<TMemory>(set, chain, pass);
    ASSERT_TRUE(WaitForWorkerThreads(std::chrono::seconds(120)));
  }
  std::vector<int> TwoCpus() {
    auto cpus = platform::AllowedCpus();
    cpus.resize(2, cpus.front());
    return cpus;
  }
};
