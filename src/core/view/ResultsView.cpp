/*
 * Builds the self-test box and the sweep box as plain ResultsBoxView data. Each box has a
 * translated title, a verdict line, a table and a Close caption. Captions are looked up under
 * "TSelfTestBox" or "TSweepBox". The kind and conclusion helpers return marked texts that are only
 * translated where they are used. SubjectCaption names rows with the main window's own captions.
 * OneSweepRound builds the sweep plan that the box's data is later made from.
 */
#include "core/view/ResultsView.h"

#include "core/sweep/Kernels.h"
#include "core/view/MainView.h"
#include "core/workers/TestTable.h"

namespace view {

namespace {

// Both contexts must stay equal to the TRANSLATABLE marks below, or the lookups find nothing.
constexpr const char* SelfTestContext = "TSelfTestBox";
constexpr const char* SweepContext = "TSweepBox";

std::string SelfTestText(const char* text, const Language& language) { return language.translate(SelfTestContext, text); }
std::string SweepText(const char* text, const Language& language) { return language.translate(SweepContext, text); }

// A row's caption: the test's name in the main window ("快速分类"), the heat load's status.
std::string SubjectCaption(const std::string& workerClass, const Language& language) {
  // A worker class is named through the test table first. The heat-load class takes the run status
  // caption, and any other class is shown as it stands.
  if (const TestEntry* test = TestOfWorkerClass(workerClass)) return TestCaption(*test, language);
  if (workerClass == "TCPUWarmer") return StatusCaption(RunStatus::HeatLoad, language);
  return workerClass;
}

// The texts are returned untranslated. SelfTestBoxOf passes them through SelfTestText. A kind not
// listed gives "".
const char* KindCaption(InjectedKind kind) {
  switch (kind) {
    case InjectedKind::NullWrite: return TRANSLATABLE("TSelfTestBox", "空指针写入");
    case InjectedKind::IntegerDivisionByZero: return TRANSLATABLE("TSelfTestBox", "整数除零");
    case InjectedKind::FloatInvalid: return TRANSLATABLE("TSelfTestBox", "浮点无效");
    case InjectedKind::FloatOverflow: return TRANSLATABLE("TSelfTestBox", "浮点溢出");
    case InjectedKind::StackOverflow: return TRANSLATABLE("TSelfTestBox", "栈溢出");
    case InjectedKind::AllocationFailure: return TRANSLATABLE("TSelfTestBox", "内存分配失败");
    case InjectedKind::Abort: return TRANSLATABLE("TSelfTestBox", "中止");
    case InjectedKind::WrongResult: return TRANSLATABLE("TSelfTestBox", "错误结果");
    case InjectedKind::FaultWhileReporting: return TRANSLATABLE("TSelfTestBox", "报告时故障");
    case InjectedKind::HungWorker: return TRANSLATABLE("TSelfTestBox", "线程停滞");
  }
  return "";
}

// Each description becomes its column's tooltip and legend text.
const char* KindDescription(InjectedKind kind) {
  switch (kind) {
    case InjectedKind::NullWrite: return TRANSLATABLE("TSelfTestBox", "向空指针写入 (访问违例)");
    case InjectedKind::IntegerDivisionByZero: return TRANSLATABLE("TSelfTestBox", "整数除以零");
    case InjectedKind::FloatInvalid: return TRANSLATABLE("TSelfTestBox", "浮点无效运算 (0/0)");
    case InjectedKind::FloatOverflow: return TRANSLATABLE("TSelfTestBox", "浮点运算溢出");
    case InjectedKind::StackOverflow: return TRANSLATABLE("TSelfTestBox", "无限递归导致栈溢出");
    case InjectedKind::AllocationFailure: return TRANSLATABLE("TSelfTestBox", "内存分配失败");
    case InjectedKind::Abort: return TRANSLATABLE("TSelfTestBox", "进程中止 (SIGABRT)");
    case InjectedKind::WrongResult: return TRANSLATABLE("TSelfTestBox", "结果校验发现错误结果");
    case InjectedKind::FaultWhileReporting: return TRANSLATABLE("TSelfTestBox", "线程报告成绩时的访问违例");
    case InjectedKind::HungWorker: return TRANSLATABLE("TSelfTestBox", "线程不再前进也不报告");
  }
  return "";
}

// "CPU 3: 3 次中错 3 次"; a dash where the finding was not replayed there.
std::string ReplaysText(const sweep::Replays& replays, const Language& language) {
  // A negative CPU marks a finding that was not replayed there.
  if (replays.cpu < 0) return "\u2014";
  return Sentence(SweepContext, TRANSLATABLE("TSweepBox", "CPU %1: %2 次中错 %3 次"),
                  {Sentence::Words(std::to_string(replays.cpu)), Sentence::Words(std::to_string(replays.runs)),
                   Sentence::Words(std::to_string(replays.wrong))})
      .In(language);
}

// What the replays say of a core.
std::string SweepConclusion(sweep::Classification classification, const Language& language) {
  switch (classification) {
    case sweep::Classification::ThisCore: return SweepText(TRANSLATABLE("TSweepBox", "这个核心计算错误"), language);
    case sweep::Classification::Intermittent: return SweepText(TRANSLATABLE("TSweepBox", "这个核心间歇出错"), language);
    case sweep::Classification::NotThisCore:
      return SweepText(TRANSLATABLE("TSweepBox", "不是这个核心 (内存通路或程序)"), language);
    // Unconfirmed, and any classification not listed, give the "not confirmed on another CPU"
    // text.
    case sweep::Classification::Unconfirmed: break;
  }
  return SweepText(TRANSLATABLE("TSweepBox", "未在另一个 CPU 上确认"), language);
}

std::string SweepVerdict(const sweep::Plan& plan, const sweep::Result& result, const Language& language) {
  // Any failure replaces the counts with a fixed warning. Otherwise the line reports the kernel
  // count, the CPU count and the passes.
  if (result.AnyFailure())
    return SweepText(TRANSLATABLE("TSweepBox", "有错误结果! 每个都在出错的 CPU 和另一个 CPU 上各重放了三次."), language);
  return Sentence(SweepContext, TRANSLATABLE("TSweepBox", "没有错误结果: %1 个内核在 %2 个 CPU 上共运行了 %3 次."),
                  {Sentence::Words(std::to_string(plan.kernels.size())), Sentence::Words(std::to_string(plan.cpus.size())),
                   Sentence::Words(std::to_string(result.passes))})
      .In(language);
}

}  // namespace

ResultsBoxView SelfTestBoxOf(const SelfTestMatrix& matrix, const Language& language) {
  ResultsBoxView box;
  box.title = SelfTestText(TRANSLATABLE("TSelfTestBox", "自检"), language);
  // The verdict depends only on AllCaught, not on counting the cells here.
  box.verdict = matrix.AllCaught() ? SelfTestText(TRANSLATABLE("TSelfTestBox", "每个注入的故障都被捕获了."), language)
                                   : SelfTestText(TRANSLATABLE("TSelfTestBox", "有注入的故障没有被捕获!"), language);
  box.selectable = false;
  box.closeCaption = SelfTestText(TRANSLATABLE("TSelfTestBox", "关闭"), language);
  box.table.centred = true;
  for (const InjectedKind kind : matrix.kinds)
    box.table.columns.push_back({SelfTestText(KindCaption(kind), language), SelfTestText(KindDescription(kind), language)});
  // Both marks are translated once and shared by every cell.
  const std::string caught = SelfTestText(TRANSLATABLE("TSelfTestBox", "已捕获"), language);
  const std::string missed = SelfTestText(TRANSLATABLE("TSelfTestBox", "漏检"), language);
  for (std::size_t test = 0; test < matrix.tests.size(); ++test) {
    TableRow row{SubjectCaption(matrix.tests[test], language), {}};
    for (std::size_t kind = 0; kind < matrix.kinds.size(); ++kind) {
      // caught is indexed [test][kind] and must have a row per test and an entry per kind. A
      // missed fault becomes an alarm cell.
      const bool wasCaught = matrix.caught[test][kind];
      row.cells.push_back({wasCaught ? caught : missed, !wasCaught});
    }
    box.table.rows.push_back(std::move(row));
  }
  return box;
}

ResultsBoxView SweepBoxOf(const sweep::Plan& plan, const sweep::Result& result, const Language& language) {
  ResultsBoxView box;
  box.title = SweepText(TRANSLATABLE("TSweepBox", "查找计算错误的核心"), language);
  box.verdict = SweepVerdict(plan, result, language);
  // With no failure the table is hidden and only the verdict line shows.
  box.tableShown = result.AnyFailure();
  box.closeCaption = SweepText(TRANSLATABLE("TSweepBox", "关闭"), language);
  // Seven columns, in this order. Each row below must fill its cells in the same order.
  for (const char* caption : {TRANSLATABLE("TSweepBox", "内核"), TRANSLATABLE("TSweepBox", "CPU"),
                              TRANSLATABLE("TSweepBox", "种子"), TRANSLATABLE("TSweepBox", "不同的位"),
                              TRANSLATABLE("TSweepBox", "出错的 CPU"), TRANSLATABLE("TSweepBox", "另一个 CPU"),
                              TRANSLATABLE("TSweepBox", "结论")})
    box.table.columns.push_back({SweepText(caption, language), ""});
  for (const sweep::Finding& finding : result.findings) {
    // A wrong result lists the bits that differed; a fault shows the fault's text instead.
    const std::string bits = finding.WrongResult() ? sweep::BitList(finding.check.DifferingBits()) : finding.fault;
    // Findings have no row header, so the caption is "".
    box.table.rows.push_back({"",
                              {{finding.kernel},
                               {std::to_string(finding.cpu)},
                               {sweep::Hex(finding.seed)},
                               {bits},
                               {ReplaysText(finding.triage.failing, language)},
                               {ReplaysText(finding.triage.other, language)},
                               {SweepConclusion(finding.triage.classification, language)}}});
  }
  return box;
}

sweep::Plan OneSweepRound(const platform::Topology& topology) {
  sweep::Plan plan;
  // Only the CPUs the topology reports online take part, each with every available kernel. The
  // duration is set to zero and the first seed is taken fresh on each call.
  plan.cpus = sweep::OnlineCpus(topology);
  plan.kernels = sweep::AvailableKernels();
  plan.duration = std::chrono::milliseconds(0);
  plan.firstSeed = sweep::FreshSeed();
  return plan;
}

}  // namespace view
