#include "core/run/SelfTest.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <csignal>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <thread>

#include "core/platform/FaultRaisers.h"
#include "core/platform/Process.h"
#include "core/platform/Topology.h"
#include "core/run/HangWatch.h"
#include "core/sweep/Sweep.h"
#include "core/workers/CPUWarmer.h"
#include "core/workers/Contract.h"
#include "core/workers/FaultInjection.h"
#include "core/workers/GpuMemory.h"
#include "core/workers/Memory.h"
#include "core/workers/ResultCheck.h"
#include "core/workers/TestState.h"
#include "core/workers/TestTable.h"
#include "core/workers/Vector.h"

namespace {

constexpr InjectedKind AllKinds[] = {
    InjectedKind::NullWrite,          InjectedKind::IntegerDivisionByZero, InjectedKind::FloatInvalid,
    InjectedKind::FloatOverflow,      InjectedKind::StackOverflow,         InjectedKind::AllocationFailure,
    InjectedKind::Abort,              InjectedKind::WrongResult,           InjectedKind::FaultWhileReporting,
    InjectedKind::HungWorker};

constexpr InjectedKind SweepKinds[] = {
    InjectedKind::NullWrite,     InjectedKind::IntegerDivisionByZero, InjectedKind::FloatInvalid,
    InjectedKind::FloatOverflow, InjectedKind::StackOverflow,         InjectedKind::AllocationFailure,
    InjectedKind::WrongResult};

// How long one cell may take before it counts as missed (a pass takes well under a second).
constexpr auto CellTimeout = std::chrono::seconds(10);

InjectedFault FaultOf(InjectedKind kind) {
  switch (kind) {
    case InjectedKind::NullWrite: return &faults::NullWrite;
    case InjectedKind::IntegerDivisionByZero: return &faults::IntegerDivisionByZero;
    case InjectedKind::FloatInvalid: return &faults::FloatInvalid;
    case InjectedKind::FloatOverflow: return &faults::FloatOverflow;
    case InjectedKind::StackOverflow: return &faults::RunawayRecursion;
    case InjectedKind::AllocationFailure: return &faults::AllocationFailure;
    case InjectedKind::Abort: return &faults::Abort;
    case InjectedKind::WrongResult: return &workers::InjectWrongResult;
    case InjectedKind::FaultWhileReporting: return &faults::NullWrite;
    case InjectedKind::HungWorker: return &HangUntilHalted;
  }
  return nullptr;
}

// A test of the matrix: a test of the table or the heat load.
struct Subject {
  std::string workerClass;
  std::function<std::shared_ptr<TThread>()> create;
};

// The tests' setup in the matrix: the memory test's passes over a small working set of its own,
// one block that any CPU writes and checks; the graphics card's tests on the first Vulkan device,
// the video-memory test over 1 MiB, or none on a machine without a device (the matrix then has no
// rows for them).
const ExtraTestSetup& MatrixSetup() {
  static const ExtraTestSetup setup = [] {
    ExtraTestSetup opened{
        .memory = std::make_shared<MemoryWorkingSet>(4 * memtest::MiB, std::vector<int>{-1}, false)};
    try {
      OpenGpuTests(opened, 0, gpu::MiB, true, true);
    } catch (const gpu::Error&) {
      opened.gpuMemory.reset();
      opened.gpuCompute.reset();
    }
    return opened;
  }();
  return setup;
}

// The six, the heat load, then the tests beyond the six (the graphics card's where a device opened).
std::vector<Subject> Subjects() {
  std::vector<Subject> subjects;
  const auto add = [&subjects](const TestEntry& test) {
    subjects.push_back({test.workerClass, [&test] { return test.create(MatrixSetup()); }});
  };
  for (const TestEntry& test : WindowTests()) add(test);
  subjects.push_back({"TCPUWarmer", [] { return std::shared_ptr<TThread>(TThread::Create<TCPUWarmer>()); }});
  for (const TestEntry& test : AllTests().subspan(WindowTests().size()))
    if (!IsGpuStep(test.step) || MatrixSetup().gpuMemory) add(test);
  return subjects;
}

// The peripherals test absorbs faults inside its protected part (a drive that misbehaves is
// passed over by design), and the memory, vector and graphics card's tests check every word and
// lane themselves with no protected part: their faults go where their run's guard reports them.
FaultSite SiteFor(const Subject& subject, InjectedKind kind) {
  if (kind == InjectedKind::FaultWhileReporting) return FaultSite::Reporting;
  for (const char* unprotected : {"TPeripherals", "TMemory", "TVector", "TGpuMemory", "TGpuCompute"})
    if (subject.workerClass == unprotected) return FaultSite::Unprotected;
  return FaultSite::ProtectedPart;
}

// Records the first fault report of a cell and halts testing, as the controller does. It takes
// the workers' posts on the self-test's own thread (Serve), as the controller takes them on its
// front end's, and in the hung worker's cell watches for a worker without progress (only there:
// on a busy machine a pass that faults late must not be taken for a hung one).
class CellHost final : public InMemoryHost {
 public:
  explicit CellHost(bool watchForHangs) : watchForHangs_(watchForHangs) {}
  void WorkerPosted() override {}
  void ReportFault(const std::string& moduleName, const std::string&, FaultKind kind) override {
    if (TestHalted.exchange(true)) return;
    module_ = moduleName;
    kind_ = kind;
    reported_ = true;
  }

  void Serve() {
    workers::TakePosts(*this);
    if (!watchForHangs_) return;
    if (const auto hung = FindHungWorker(SelfTestHangTime)) ReportFault(hung->module, hung->text, FaultKind::Hung);
  }
  bool Reported() const { return reported_; }
  bool Names(const std::string& module, FaultKind kind) const {
    return reported_ && module_ == module && kind_ == kind;
  }

 private:
  bool watchForHangs_;
  bool reported_ = false;
  std::string module_;
  FaultKind kind_ = FaultKind::Unstable;
};

// Starts one pass of subject with fault armed and waits for its workers (and sub-workers) to end;
// the heat load, which runs until halted, is halted once the cell's time is up. A cell host takes
// the posts as they come; without one the built-in host takes them at once.
void RunPass(const Subject& subject, InjectedFault fault, FaultSite site, CellHost* host) {
  TestHalted.store(false);
  RunningThreads.store(1);
  workers::BeginPostEpoch();
  InjectFault(subject.workerClass, fault, site);
  (void)subject.create();
  const auto deadline = std::chrono::steady_clock::now() + CellTimeout;
  while (true) {
    if (host) host->Serve();
    if ((host && host->Reported()) || LiveWorkerThreads() == 0 || std::chrono::steady_clock::now() >= deadline)
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  TestHalted.store(true);
  (void)WaitForWorkerThreads(CellTimeout);
  if (host) host->Serve();  // the last posts, and the slots of the ended threads
  ClearInjectedFaults();
}

FaultKind ExpectedKind(InjectedKind kind) {
  switch (kind) {
    case InjectedKind::WrongResult: return FaultKind::WrongResult;
    case InjectedKind::HungWorker: return FaultKind::Hung;
    default: return FaultKind::Unstable;
  }
}

bool CaughtInProcess(const Subject& subject, InjectedKind kind) {
  CellHost host(kind == InjectedKind::HungWorker);
  SetTestHost(&host);
  RunPass(subject, FaultOf(kind), SiteFor(subject, kind), &host);
  SetTestHost(nullptr);
  return host.Names(subject.workerClass, ExpectedKind(kind));
}

// The abort ends the child it runs in; the built-in host writes nothing before the fatal path
// writes the worker's block on the child's stderr. The child finds its subject by class name.
void AbortPassOf(const std::string& workerClass) {
  SetTestHost(nullptr);
  for (const Subject& subject : Subjects())
    if (subject.workerClass == workerClass)
      RunPass(subject, &faults::Abort, SiteFor(subject, InjectedKind::Abort), nullptr);
}

const platform::ChildBody abortPass("self-test abort pass", &AbortPassOf);

bool CaughtInChild(const Subject& subject) {
  const platform::ChildEnd end = platform::RunInChild("self-test abort pass", subject.workerClass,
                                                      int(std::chrono::milliseconds(2 * CellTimeout).count()));
  const std::string block = std::string("Error message recieved from module ") + subject.workerClass +
                            "\n Error: Aborted (SIGABRT)\n";
  return !end.timedOut && end.signal == SIGABRT && end.errorOutput.find(block) != std::string::npos;
}

bool SweepPassCaught(const sweep::PassOutcome& outcome, InjectedKind kind) {
  if (!outcome.pinned) return false;
  if (kind == InjectedKind::WrongResult) return outcome.check.wrong == 1 && outcome.check.DifferingBits() == 1;
  if (kind == InjectedKind::AllocationFailure) return !outcome.hardwareFault && !outcome.error.empty();
  return outcome.hardwareFault.has_value();
}

}  // namespace

const char* KindName(InjectedKind kind) {
  switch (kind) {
    case InjectedKind::NullWrite: return "null write";
    case InjectedKind::IntegerDivisionByZero: return "integer division by zero";
    case InjectedKind::FloatInvalid: return "floating-point invalid operation";
    case InjectedKind::FloatOverflow: return "floating-point overflow";
    case InjectedKind::StackOverflow: return "stack overflow";
    case InjectedKind::AllocationFailure: return "allocation failure";
    case InjectedKind::Abort: return "abort";
    case InjectedKind::WrongResult: return "wrong result";
    case InjectedKind::FaultWhileReporting: return "fault while reporting";
    case InjectedKind::HungWorker: return "hung worker";
  }
  return "";
}

const char* KindShortName(InjectedKind kind) {
  switch (kind) {
    case InjectedKind::NullWrite: return "null";
    case InjectedKind::IntegerDivisionByZero: return "div0";
    case InjectedKind::FloatInvalid: return "fp-inv";
    case InjectedKind::FloatOverflow: return "fp-ovf";
    case InjectedKind::StackOverflow: return "stack";
    case InjectedKind::AllocationFailure: return "alloc";
    case InjectedKind::Abort: return "abort";
    case InjectedKind::WrongResult: return "wrong";
    case InjectedKind::FaultWhileReporting: return "report";
    case InjectedKind::HungWorker: return "hung";
  }
  return "";
}

std::string SubjectName(const std::string& workerClass) {
  if (workerClass == "TCPUWarmer") return "heat";
  const TestEntry* test = TestOfWorkerClass(workerClass);
  return test ? test->name : workerClass;
}

bool SelfTestMatrix::AllCaught() const {
  return std::all_of(caught.begin(), caught.end(),
                     [](const std::vector<bool>& row) { return std::all_of(row.begin(), row.end(), [](bool c) { return c; }); });
}

namespace {

constexpr std::size_t TerminalWidth = 80;

std::string Padded(std::string text, std::size_t width) {
  text.resize(std::max(width, text.size() + 1), ' ');
  return text;
}

// Joins the entries into lines no wider than the terminal, breaking only between entries.
std::vector<std::string> Wrapped(const std::vector<std::string>& entries) {
  std::vector<std::string> lines(1);
  for (const std::string& entry : entries) {
    if (!lines.back().empty() && lines.back().size() + 1 + entry.size() > TerminalWidth) lines.emplace_back();
    if (!lines.back().empty()) lines.back() += ' ';
    lines.back() += entry;
  }
  return lines;
}

}  // namespace

std::vector<std::string> SelfTestMatrix::Lines() const {
  // 12 + 8 kinds x 8 = 76 columns a block; longer names (the sweep's kernels) widen the first column.
  constexpr std::size_t CellWidth = 8;
  std::size_t nameWidth = 12;
  for (const std::string& test : tests) nameWidth = std::max(nameWidth, SubjectName(test).size() + 1);
  const std::size_t kindsPerBlock = (TerminalWidth - nameWidth) / CellWidth;
  std::vector<std::string> lines;
  for (std::size_t first = 0; first < kinds.size(); first += kindsPerBlock) {
    const std::size_t end = std::min(kinds.size(), first + kindsPerBlock);
    if (first > 0) lines.emplace_back();
    std::string header = Padded("test", nameWidth);
    for (std::size_t kind = first; kind < end; ++kind) header += Padded(KindShortName(kinds[kind]), CellWidth);
    lines.push_back(header);
    for (std::size_t test = 0; test < tests.size(); ++test) {
      std::string line = Padded(SubjectName(tests[test]), nameWidth);
      for (std::size_t kind = first; kind < end; ++kind)
        line += Padded(caught[test][kind] ? "caught" : "MISSED", CellWidth);
      lines.push_back(line);
    }
  }
  std::vector<std::string> legend;
  for (std::size_t kind = 0; kind < kinds.size(); ++kind)
    legend.push_back(std::string(KindShortName(kinds[kind])) + ": " + KindName(kinds[kind]) +
                     (kind + 1 < kinds.size() ? ";" : "."));
  for (std::string& line : Wrapped(legend)) lines.push_back(std::move(line));
  lines.push_back(AllCaught() ? "Every injected fault was caught." : "Some injected faults were MISSED.");
  for (std::string& line : lines)
    while (!line.empty() && line.back() == ' ') line.pop_back();
  return lines;
}

SelfTestMatrix RunSelfTest() {
  const bool wasChecking = ResultChecking();
  const bool wasHalted = TestHalted.load();
  TestHost& previousHost = CurrentTestHost();
  SetResultChecking(true);
  SelfTestMatrix matrix;
  matrix.kinds.assign(std::begin(AllKinds), std::end(AllKinds));
  for (const Subject& subject : Subjects()) {
    matrix.tests.push_back(subject.workerClass);
    std::vector<bool>& row = matrix.caught.emplace_back();
    for (InjectedKind kind : AllKinds)
      row.push_back(kind == InjectedKind::Abort ? CaughtInChild(subject) : CaughtInProcess(subject, kind));
  }
  SetTestHost(&previousHost);
  SetResultChecking(wasChecking);
  RunningThreads.store(0);
  TestHalted.store(wasHalted);
  return matrix;
}

SelfTestMatrix RunSweepSelfTest() {
  const sweep::PassRunner runner = sweep::PinnedRunner();
  const int cpu = std::max(0, platform::GetCurrentProcessorNumber());
  SelfTestMatrix matrix;
  matrix.kinds.assign(std::begin(SweepKinds), std::end(SweepKinds));
  for (const sweep::Kernel* kernel : sweep::AvailableKernels()) {
    matrix.tests.push_back(kernel->name);
    std::vector<bool>& row = matrix.caught.emplace_back();
    for (InjectedKind kind : SweepKinds) {
      InjectFault(sweep::SweepModule, FaultOf(kind));
      row.push_back(SweepPassCaught(runner(*kernel, 1, {cpu, cpu}), kind));
      ClearInjectedFaults();
    }
  }
  return matrix;
}
