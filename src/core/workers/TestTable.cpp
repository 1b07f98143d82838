#include "core/workers/TestTable.h"

#include <stdexcept>

#include "core/platform/Translatable.h"
#include "core/workers/Cache.h"
#include "core/workers/Fibonacci.h"
#include "core/workers/Peripherals.h"
#include "core/workers/Prime.h"
#include "core/workers/QuickSort.h"
#include "core/workers/Whetstone.h"

namespace {
template <class W>
std::shared_ptr<TThread> Start() {
  return TThread::Create<W>();
}
}  // namespace

const std::array<TestEntry, 6> Tests = {{
    {1, "TPeripherals", "peMips", "Label13", TRANSLATABLE("RunText", "外围设备测试:"), TRANSLATABLE("RunText", " -外围设备测试    "), &Start<TPeripherals>, "peripherals", true},
    {2, "TCache", "cMips", "Label11", TRANSLATABLE("RunText", "缓存测试:"), TRANSLATABLE("RunText", " -缓存测试  "), &Start<TCache>, "cache", true},
    {3, "TQuickSort", "qMips", "Label3", TRANSLATABLE("RunText", "快速分类:"), TRANSLATABLE("RunText", " -快速分类测试  "), &Start<TQuickSort>, "quicksort", false},
    {4, "TWhetstone", "wMips", "Label5", TRANSLATABLE("RunText", "浮点运算:"), TRANSLATABLE("RunText", " -浮点运算测试  "), &Start<TWhetstone>, "whetstone", false},
    {5, "TFibonacci", "fMips", "Label7", TRANSLATABLE("RunText", "整数运算:"), TRANSLATABLE("RunText", " -整数运算测试  "), &Start<TFibonacci>, "fibonacci", false},
    {6, "TPrime", "pMips", "Label9", TRANSLATABLE("RunText", "模块性测试:"), TRANSLATABLE("RunText", " -模块性测试"), &Start<TPrime>, "prime", false},
}};

const std::array<TestEntry, 4> ExtraTests = {{
    {MemoryStep, "TMemory", nullptr, nullptr, nullptr, TRANSLATABLE("RunText", " -内存测试  "), nullptr, "memory", false},
    {VectorStep, "TVector", nullptr, nullptr, nullptr, TRANSLATABLE("RunText", " -向量运算测试  "), nullptr, "vector", false},
    {GpuMemoryStep, "TGpuMemory", nullptr, nullptr, nullptr, TRANSLATABLE("RunText", " -显存测试  "), nullptr, "gpu-memory", false},
    {GpuComputeStep, "TGpuCompute", nullptr, nullptr, nullptr, TRANSLATABLE("RunText", " -显卡运算测试  "), nullptr, "gpu-compute", false},
}};

const TestEntry& TestOfStep(int step) {
  if (step < 1 || step > LastStep) throw std::out_of_range("no test has the step " + std::to_string(step));
  return step <= int(Tests.size()) ? Tests[std::size_t(step - 1)] : ExtraTests[std::size_t(step) - Tests.size() - 1];
}

const TestEntry* TestNamed(std::string_view name) {
  for (int step = 1; step <= LastStep; ++step)
    if (name == TestOfStep(step).name) return &TestOfStep(step);
  return nullptr;
}

const TestEntry* TestOfWorkerClass(std::string_view workerClass) {
  for (int step = 1; step <= LastStep; ++step)
    if (workerClass == TestOfStep(step).workerClass) return &TestOfStep(step);
  return nullptr;
}
