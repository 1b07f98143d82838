// Real hardware faults and an allocation failure inside the workers' protected parts.

#include <chrono>
#include <csignal>
#include <thread>

#include "WorkerFixture.h"
#include "core/platform/Faults.h"
#include "core/platform/FaultRaisers.h"
#include "core/workers/Cache.h"
#include "core/workers/CPUWarmer.h"
#include "core/workers/Fibonacci.h"
#include "core/workers/Peripherals.h"
#include "core/workers/Prime.h"
#include "core/workers/QuickSort.h"
#include "core/workers/PeripheralsSubWorker.h"
#include "core/workers/Whetstone.h"

namespace {

// ---- the platform part: Protect on a thread of its own ----------------------------------------

template <class F>
void OnWorkerLikeThread(F f) {
  std::thread([&] {
    platform::InstallFaultHandlers();
    platform::AlternateSignalStack stack;
    platform::ArmFloatingPoint();
    f();
    platform::DisarmFloatingPoint();
  }).join();
}

template <class E>
void ExpectFault(void (*fault)(), const char* text) {
  OnWorkerLikeThread([&] {
    bool caught = false;
    try {
      platform::Protect([&] { fault(); });
    } catch (const E& e) {
      caught = true;
      EXPECT_NE(std::string(e.what()).find(text), std::string::npos) << e.what();
    }
    EXPECT_TRUE(caught);
    EXPECT_EQ(platform::RecoveryDepth(), 0);
    // The environment is armed again after the jump.
    EXPECT_EQ(platform::X87ControlWord() & ~0x40, 0x1332);  // bit 6 is reserved and reads 1
    EXPECT_EQ(platform::Mxcsr() & 0x680u, 0u);
    // And a second fault on the same thread is caught as well.
    caught = false;
    try {
      platform::Protect([&] { fault(); });
    } catch (const E&) {
      caught = true;
    }
    EXPECT_TRUE(caught);
  });
}

TEST(Protect, NullWrite) { ExpectFault<EAccessViolation>(&faults::NullWrite, "Write of address 0000000000000000"); }
TEST(Protect, NullRead) { ExpectFault<EAccessViolation>(&faults::NullRead, "Read of address 0000000000000000"); }
TEST(Protect, IntegerDivisionByZero) { ExpectFault<EDivByZero>(&faults::IntegerDivisionByZero, "Division by zero"); }
TEST(Protect, FloatInvalid) { ExpectFault<EInvalidOp>(&faults::FloatInvalid, "Invalid floating point operation"); }
TEST(Protect, FloatZeroDivide) { ExpectFault<EZeroDivide>(&faults::FloatZeroDivide, "Floating point division by zero"); }
TEST(Protect, FloatOverflow) { ExpectFault<EOverflow>(&faults::FloatOverflow, "Floating point overflow"); }
TEST(Protect, X87Invalid) { ExpectFault<EInvalidOp>(&faults::X87Invalid, "Invalid floating point operation"); }
TEST(Protect, RunawayRecursion) { ExpectFault<EStackOverflow>(&faults::RunawayRecursion, "Stack overflow"); }
TEST(Protect, IllegalInstruction) { ExpectFault<EPrivilege>(&faults::IllegalInstruction, "Privileged instruction"); }

TEST(Protect, AllocationFailureIsBadAlloc) {
  OnWorkerLikeThread([] {
    EXPECT_THROW(platform::Protect([] { faults::AllocationFailure(); }), std::bad_alloc);
    EXPECT_EQ(platform::RecoveryDepth(), 0);
  });
}

TEST(Protect, FaultClassesDeriveFromException) {
  const struct {
    void (*fault)();
    const char* className;
  } cases[] = {
      {&faults::NullWrite, "EAccessViolation"},    {&faults::IntegerDivisionByZero, "EDivByZero"},
      {&faults::FloatInvalid, "EInvalidOp"},       {&faults::FloatZeroDivide, "EZeroDivide"},
      {&faults::FloatOverflow, "EOverflow"},       {&faults::RunawayRecursion, "EStackOverflow"},
      {&faults::IllegalInstruction, "EPrivilege"},
  };
  OnWorkerLikeThread([&] {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.className);
      const char* caught = nullptr;
      try {
        platform::Protect([&] { c.fault(); });
      } catch (const Exception& e) {
        caught = e.ClassName();
      }
      ASSERT_NE(caught, nullptr);
      EXPECT_STREQ(caught, c.className);
    }
  });
}

TEST(Protect, InnermostPartCatches) {
  OnWorkerLikeThread([] {
    int outerCaught = 0, innerCaught = 0;
    try {
      platform::Protect([&] {
        EXPECT_EQ(platform::RecoveryDepth(), 1);
        try {
          platform::Protect([&] {
            EXPECT_EQ(platform::RecoveryDepth(), 2);
            faults::NullWrite();
          });
        } catch (const EAccessViolation&) {
          ++innerCaught;
        }
        EXPECT_EQ(platform::RecoveryDepth(), 1);
      });
    } catch (...) {
      ++outerCaught;
    }
    EXPECT_EQ(innerCaught, 1);
    EXPECT_EQ(outerCaught, 0);
    EXPECT_EQ(platform::RecoveryDepth(), 0);
  });
}

// ---- the workers: one fault report naming the worker, and the process runs on ----------------

struct Case {
  const char* name;
  void (*fault)();
};
const Case kFaults[] = {
    {"NullWrite", &faults::NullWrite},
    {"IntegerDivisionByZero", &faults::IntegerDivisionByZero},
    {"FloatInvalid", &faults::FloatInvalid},
    {"FloatOverflow", &faults::FloatOverflow},
    {"RunawayRecursion", &faults::RunawayRecursion},
    {"AllocationFailure", &faults::AllocationFailure},
};

class WorkerFaults : public WorkerTest {
 protected:
  template <class W>
  void ExpectOneReport(const char* module, int step) {
    for (const Case& c : kFaults) {
      SCOPED_TRACE(c.name);
      TestHalted.store(false);
      host.SetField(step, "7.00");
      const auto before = host.FaultCalls().size();
      InjectFault(module, c.fault);
      RunOnePass<W>();
      const auto calls = host.FaultCalls();
      ASSERT_EQ(calls.size(), before + 1);
      EXPECT_EQ(calls.back().module, module);
      EXPECT_EQ(calls.back().text, "Exception");
      EXPECT_TRUE(TestHalted.load());
      EXPECT_EQ(host.Field(step), "7.00");  // the report after the fault changes no field
      EXPECT_EQ(RunningThreads.load(), 0);
    }
  }
};

TEST_F(WorkerFaults, QuickSort) { ExpectOneReport<TQuickSort>("TQuickSort", 3); }
TEST_F(WorkerFaults, Whetstone) { ExpectOneReport<TWhetstone>("TWhetstone", 4); }
TEST_F(WorkerFaults, Fibonacci) { ExpectOneReport<TFibonacci>("TFibonacci", 5); }
TEST_F(WorkerFaults, Prime) { ExpectOneReport<TPrime>("TPrime", 6); }
TEST_F(WorkerFaults, Cache) { ExpectOneReport<TCache>("TCache", 2); }

TEST_F(WorkerFaults, AfterAFaultTheWorkerRunsAgainNormally) {
  InjectFault("TPrime", &faults::FloatInvalid);
  RunOnePass<TPrime>();
  ASSERT_EQ(host.Faults().size(), 1u);
  TestHalted.store(false);
  RunOnePass<TPrime>();
  EXPECT_EQ(host.FaultCalls().size(), 1u);
  EXPECT_NE(host.Field(6), "0");
}

TEST_F(WorkerFaults, PeripheralsAbsorbsItsFaults) {
  for (const Case& c : kFaults) {
    SCOPED_TRACE(c.name);
    InjectFault("TPeripherals", c.fault);
    InjectFault("TSubP", c.fault);
    RunOnePass<TPeripherals>();
    EXPECT_TRUE(host.FaultCalls().empty());
    EXPECT_FALSE(TestHalted.load());
    EXPECT_EQ(RunningThreads.load(), 0);
  }
}

TEST_F(WorkerFaults, OutsideTheProtectedPartTheGuardReportsWithWhatTheHardwareDid) {
  const struct {
    const char* module;
    int step;
    void (*start)(WorkerFaults*);
  } workers[] = {
      {"TQuickSort", 3, [](WorkerFaults* t) { t->RunOnePass<TQuickSort>(); }},
      {"TWhetstone", 4, [](WorkerFaults* t) { t->RunOnePass<TWhetstone>(); }},
      {"TFibonacci", 5, [](WorkerFaults* t) { t->RunOnePass<TFibonacci>(); }},
      {"TPrime", 6, [](WorkerFaults* t) { t->RunOnePass<TPrime>(); }},
      {"TCache", 2, [](WorkerFaults* t) { t->RunOnePass<TCache>(); }},
      {"TPeripherals", 1, [](WorkerFaults* t) { t->RunOnePass<TPeripherals>(); }},
  };
  for (const auto& w : workers) {
    SCOPED_TRACE(w.module);
    TestHalted.store(false);
    const auto before = host.FaultCalls().size();
    InjectFault(w.module, &faults::NullWrite, FaultSite::Unprotected);
    w.start(this);
    const auto calls = host.FaultCalls();
    ASSERT_EQ(calls.size(), before + 1);
    EXPECT_EQ(calls.back().module, w.module);
    EXPECT_EQ(calls.back().text, "Exception");
    EXPECT_EQ(calls.back().cause.rfind("Access violation at address ", 0), 0u) << calls.back().cause;
    EXPECT_EQ(RunningThreads.load(), 0);
  }
}

// Holds a worker inside its pass until testing has been halted, so that the fault below
// reaches every other worker in the middle of its pass whatever the scheduler does.
void WaitUntilHalted() {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!TestHalted.load() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::yield();
}

TEST_F(WorkerFaults, AFaultStopsTheOthersAtTheirNextPoll) {
  // Peripherals, quick sort, Fibonacci and cache are in their passes; the prime test faults.
  RunningThreads.store(5);
  for (const char* worker : {"TPeripherals", "TQuickSort", "TFibonacci", "TCache"})
    InjectFault(worker, &WaitUntilHalted);
  TThread::Create<TPeripherals>();
  TThread::Create<TQuickSort>();
  TThread::Create<TFibonacci>();
  TThread::Create<TCache>();
  InjectFault("TPrime", &faults::IntegerDivisionByZero);
  TThread::Create<TPrime>();
  ASSERT_TRUE(WaitForWorkerThreads(std::chrono::seconds(120)));
  ASSERT_EQ(host.Faults().size(), 1u);
  EXPECT_EQ(host.Faults()[0].module, "TPrime");
  EXPECT_TRUE(host.Changes().empty());
  EXPECT_EQ(RunningThreads.load(), 0);
}

TEST_F(WorkerFaults, HeatLoadFaultIsReportedByItsGuardAndCounted) {
  RunningThreads.store(1);
  InjectFault("TCPUWarmer", &faults::NullWrite);
  TThread::Create<TCPUWarmer>();
  ASSERT_TRUE(WaitForWorkerThreads(std::chrono::seconds(20)));
  ASSERT_EQ(host.Faults().size(), 1u);
  EXPECT_EQ(host.Faults()[0].module, "TCPUWarmer");
  EXPECT_EQ(RunningThreads.load(), 0);
}

TEST_F(WorkerFaults, FileThatCannotBeCreatedIsReportedAndTheCacheTestStillReports) {
  // Neither the program folder nor the cache folder can hold F1.
  platform::OverrideProgramFolder((dir.path() / "no" / "program").string());
  const std::string blocker = (dir.path() / "file").string();
  platform::WriteWholeFile(blocker, "");
  setenv(kCacheHomeVariable, blocker.c_str(), 1);
  RunningThreads.store(1);
  TThread::Create<TCache>();
  ASSERT_TRUE(WaitForWorkerThreads(std::chrono::seconds(120)));
  ASSERT_EQ(host.Faults().size(), 1u);
  EXPECT_EQ(host.Faults()[0].module, "TCache");
  EXPECT_NE(host.Faults()[0].text.find(blocker), std::string::npos) << host.Faults()[0].text;
  EXPECT_EQ(RunningThreads.load(), 0);
}

}  // namespace
