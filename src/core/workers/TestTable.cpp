#include "core/workers/TestTable.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "core/platform/Translatable.h"
#include "core/workers/Cache.h"
#include "core/workers/Fibonacci.h"
#include "core/workers/GpuCompute.h"
#include "core/workers/GpuMemory.h"
#include "core/workers/Memory.h"
#include "core/workers/Peripherals.h"
#include "core/workers/Prime.h"
#include "core/workers/QuickSort.h"
#include "core/workers/Vector.h"
#include "core/workers/Whetstone.h"

namespace {

template <class W>
std::shared_ptr<TThread> Start(const ExtraTestSetup&) {
  return TThread::Create<W>();
}

template <class W>
bool Replay(const ExtraTestSetup&, std::uint64_t) {
  return W::ReplayPass();
}

bool ReplayCachePass(const ExtraTestSetup&, std::uint64_t seed) { return TCache::ReplayPass(std::int32_t(seed)); }

bool ReplayVectorPass(const ExtraTestSetup& setup, std::uint64_t seed) { return TVector::ReplayPass(setup.isa, seed); }

std::shared_ptr<TThread> StartMemoryPass(const ExtraTestSetup& setup) {
  if (!setup.memory) throw std::invalid_argument("the memory test has no working set");
  const std::uint64_t n = setup.memoryPasses->fetch_add(1);
  const std::uint64_t chains = setup.memory->Cpus().size();
  return TThread::Create<TMemory>(setup.memory, int(n % chains), n / chains);
}

std::shared_ptr<TThread> StartVectorPass(const ExtraTestSetup& setup) {
  return TThread::Create<TVector>(setup.isa, false);
}

// A pass of one of the graphics card's tests, on the device its front end opened.
std::shared_ptr<TThread> StartGpuMemoryPass(const ExtraTestSetup& setup) {
  if (!setup.gpuMemory) throw std::invalid_argument("the gpu-memory test has no device");
  return TThread::Create<TGpuMemory>(setup.gpuMemory, setup.gpuMemory->NextPass());
}

std::shared_ptr<TThread> StartGpuComputePass(const ExtraTestSetup& setup) {
  if (!setup.gpuCompute) throw std::invalid_argument("the gpu-compute test has no device");
  return TThread::Create<TGpuCompute>(setup.gpuCompute);
}

const TestEntry Rows[] = {
    {.name = "peripherals", .step = 1, .workerClass = "TPeripherals", .help = "files on the fixed drives",
     .field = "peMips", .labelName = "Label13", .label = TRANSLATABLE("RunText", "外围设备测试:"),
     .consoleLine = TRANSLATABLE("RunText", " -外围设备测试    "),
     .startOrder = 1, .stopOrder = 2, .monitorRow = 6, .writesToDrives = true,
     .create = &Start<TPeripherals>},
    {.name = "cache", .step = 2, .workerClass = "TCache", .help = "strings, integers and a small file",
     .field = "cMips", .labelName = "Label11", .label = TRANSLATABLE("RunText", "缓存测试:"),
     .consoleLine = TRANSLATABLE("RunText", " -缓存测试  "),
     .startOrder = 5, .stopOrder = 3, .monitorRow = 5, .writesToDrives = true,
     .create = &Start<TCache>, .replay = &ReplayCachePass},
    {.name = "quicksort", .step = 3, .workerClass = "TQuickSort", .help = "sorting",
     .field = "qMips", .labelName = "Label3", .label = TRANSLATABLE("RunText", "快速分类:"),
     .consoleLine = TRANSLATABLE("RunText", " -快速分类测试  "),
     .startOrder = 2, .stopOrder = 4, .monitorRow = 1, .repaintWatched = true, .perCore = true,
     .create = &Start<TQuickSort>, .replay = &Replay<TQuickSort>},
    {.name = "whetstone", .step = 4, .workerClass = "TWhetstone", .help = "floating point",
     .field = "wMips", .labelName = "Label5", .label = TRANSLATABLE("RunText", "浮点运算:"),
     .consoleLine = TRANSLATABLE("RunText", " -浮点运算测试  "),
     .startOrder = 3, .stopOrder = 5, .monitorRow = 2, .repaintWatched = true, .perCore = true,
     .create = &Start<TWhetstone>, .replay = &Replay<TWhetstone>},
    {.name = "fibonacci", .step = 5, .workerClass = "TFibonacci", .help = "integer calls",
     .field = "fMips", .labelName = "Label7", .label = TRANSLATABLE("RunText", "整数运算:"),
     .consoleLine = TRANSLATABLE("RunText", " -整数运算测试  "),
     .startOrder = 4, .stopOrder = 6, .monitorRow = 3, .repaintWatched = true, .perCore = true,
     .create = &Start<TFibonacci>, .replay = &Replay<TFibonacci>},
    {.name = "prime", .step = 6, .workerClass = "TPrime", .help = "integer division",
     .field = "pMips", .labelName = "Label9", .label = TRANSLATABLE("RunText", "模块性测试:"),
     .consoleLine = TRANSLATABLE("RunText", " -模块性测试"),
     .startOrder = 6, .stopOrder = 1, .monitorRow = 4, .repaintWatched = true, .perCore = true,
     .create = &Start<TPrime>, .replay = &Replay<TPrime>},
    {.name = "memory", .step = MemoryStep, .workerClass = "TMemory", .help = "a working set in RAM, see --memory",
     .consoleLine = TRANSLATABLE("RunText", " -内存测试  "),
     .startOrder = 7, .stopOrder = 7,
     .create = &StartMemoryPass},
    {.name = "vector", .step = VectorStep, .workerClass = "TVector", .help = "the vector unit, see --isa",
     .consoleLine = TRANSLATABLE("RunText", " -向量运算测试  "),
     .startOrder = 8, .stopOrder = 8, .perCore = true,
     .create = &StartVectorPass, .replay = &ReplayVectorPass},
    {.name = "gpu-memory", .step = GpuMemoryStep, .workerClass = "TGpuMemory",
     .help = "the graphics card's video memory, see --gpu-device and --gpu-memory",
     .consoleLine = TRANSLATABLE("RunText", " -显存测试  "),
     .startOrder = 9, .stopOrder = 9, .oneChain = true,
     .create = &StartGpuMemoryPass},
    {.name = "gpu-compute", .step = GpuComputeStep, .workerClass = "TGpuCompute",
     .help = "FMA chains with known answers on the graphics card, see --gpu-device",
     .consoleLine = TRANSLATABLE("RunText", " -显卡运算测试  "),
     .startOrder = 10, .stopOrder = 10, .oneChain = true,
     .create = &StartGpuComputePass},
};
constexpr std::size_t WindowTestCount = 6;
static_assert(std::size(Rows) == LastStep, "one row for every step");

}  // namespace

void OpenGpuTests(ExtraTestSetup& setup, std::size_t device, std::uint64_t memoryBytes, bool memory, bool compute) {
  const auto instance = gpu::Instance::Open();
  if (memory) {
    const std::uint64_t bytes = gpu::ChooseVideoMemorySize(memoryBytes, instance->Devices().at(device));
    setup.gpuMemory = std::make_shared<GpuMemoryState>(device, std::make_unique<gpu::VideoMemory>(instance, device, bytes));
  }
  if (compute) setup.gpuCompute = std::make_shared<GpuComputeState>(device, std::make_unique<gpu::ComputeLoad>(instance, device));
}

std::span<const TestEntry> AllTests() { return Rows; }

std::span<const TestEntry> WindowTests() { return AllTests().first(WindowTestCount); }

std::vector<const TestEntry*> TestsInOrder(int TestEntry::*order) {
  std::vector<const TestEntry*> tests;
  for (const TestEntry& test : AllTests())
    if (test.*order > 0) tests.push_back(&test);
  std::stable_sort(tests.begin(), tests.end(), [order](const TestEntry* a, const TestEntry* b) { return a->*order < b->*order; });
  return tests;
}

const TestEntry& TestOfStep(int step) {
  if (step < 1 || step > LastStep) throw std::out_of_range("no test has the step " + std::to_string(step));
  return Rows[std::size_t(step - 1)];
}

const TestEntry* TestNamed(std::string_view name) {
  const auto test = std::find_if(std::begin(Rows), std::end(Rows), [name](const TestEntry& t) { return name == t.name; });
  return test == std::end(Rows) ? nullptr : &*test;
}

const TestEntry* TestOfWorkerClass(std::string_view workerClass) {
  const auto test = std::find_if(std::begin(Rows), std::end(Rows),
                                 [workerClass](const TestEntry& t) { return workerClass == t.workerClass; });
  return test == std::end(Rows) ? nullptr : &*test;
}
