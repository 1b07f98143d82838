/*
 * Turns the per-core run's settings, plan, progress and result into the texts, table and command
 * states the per-core window shows. Text looks up a caption under the "TPerCoreForm" context.
 * Filled does the same and fills its %1, %2 slots with the given parts, in order. PlanOfSettings
 * reads the topology and builds the plan. The plan's time, the table and the verdict are then made
 * from that plan, its result and the same topology, so each CPU is named as it was when the plan
 * was built.
 */
#include "core/view/PerCoreView.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "core/view/MainView.h"
#include "core/workers/TestTable.h"

namespace view {

namespace {

// Text and Filled look up every caption under this context, so it must stay equal to the context
// the TRANSLATABLE marks in this file name.
constexpr const char* Context = "TPerCoreForm";
constexpr const char* NotRun = "\u2014";  // an em dash

std::string Text(const char* text, const Language& language) { return language.translate(Context, text); }

// Each part is wrapped as Sentence::Words and moved in, so the caller's copies are consumed. The
// parts fill %1, %2 and so on in the order they are given.
std::string Filled(const char* text, std::vector<std::string> parts, const Language& language) {
  std::vector<Sentence> words;
  for (std::string& part : parts) words.push_back(Sentence::Words(std::move(part)));
  return Sentence(Context, text, std::move(words)).In(language);
}

// Blanks around the list do not count.
std::string Trimmed(const std::string& text) {
  constexpr const char* blanks = " \t\r\n";
  const std::size_t first = text.find_first_not_of(blanks);
  // Empty or all-blank text gives "". For example, "  0-3,8\n" has first = 2 and last = 6, so
  // substr(2, 5) gives "0-3,8".
  return first == std::string::npos ? "" : text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

}  // namespace

PerCoreCaptions PerCoreCaptionsIn(const Language& language) {
  // The captions are given by position and must follow PerCoreCaptions' field order. "CPU:" is the
  // same in every language and is not looked up.
  return {Text(TRANSLATABLE("TPerCoreForm", "逐核测试"), language),
          "CPU:",
          Text(TRANSLATABLE("TPerCoreForm", "每个物理核心一个 (例如 0-3,8)"), language),
          Text(TRANSLATABLE("TPerCoreForm", "每项时间:"), language),
          Text(TRANSLATABLE("TPerCoreForm", " 秒"), language),
          Text(TRANSLATABLE("TPerCoreForm", "轮数:"), language),
          Text(TRANSLATABLE("TPerCoreForm", "测试:"), language),
          Filled(TRANSLATABLE("TPerCoreForm", "每格: 通过次数/故障次数; %1 尚未运行; 红色: 有故障"), {NotRun}, language),
          Text(TRANSLATABLE("TPerCoreForm", "开始"), language),
          Text(TRANSLATABLE("TPerCoreForm", "停止"), language),
          Text(TRANSLATABLE("TPerCoreForm", "关闭"), language)};
}

std::vector<PerCoreTestChoice> PerCoreTestChoices(const Language& language) {
  std::vector<PerCoreTestChoice> choices;
  // Only entries flagged perCore are kept, in AllTests' order. Each choice points at the entry
  // AllTests yields.
  for (const TestEntry& test : AllTests())
    if (test.perCore) choices.push_back({&test, TestCaption(test, language)});
  return choices;
}

std::string CpuCaption(const percore::CpuNameParts& parts, const Language& language) {
  const std::string cpu = std::to_string(parts.cpu), core = std::to_string(parts.core);
  // Offline comes before the core's kind, so an offline CPU shows no core number.
  if (!parts.online) return Filled(TRANSLATABLE("TPerCoreForm", "CPU %1 (离线)"), {cpu}, language);
  switch (parts.kind) {
    case platform::CoreKind::Performance:
      return Filled(TRANSLATABLE("TPerCoreForm", "CPU %1 (性能核 %2)"), {cpu, core}, language);
    case platform::CoreKind::Efficiency:
      return Filled(TRANSLATABLE("TPerCoreForm", "CPU %1 (能效核 %2)"), {cpu, core}, language);
    // Uniform cores, and any kind not listed, fall through to the plain "核心" wording.
    case platform::CoreKind::Uniform: break;
  }
  return Filled(TRANSLATABLE("TPerCoreForm", "CPU %1 (核心 %2)"), {cpu, core}, language);
}

std::string CpuListText(const percore::CpuListError& error, const Language& language) {
  switch (error.reason) {
    case percore::CpuListError::Reason::NotACpuNumber:
      return Filled(TRANSLATABLE("TPerCoreForm", "CPU 列表: \"%1\" 不是 CPU 编号或范围 (例如 0-3)"), {error.part}, language);
    case percore::CpuListError::Reason::Backwards:
      return Filled(TRANSLATABLE("TPerCoreForm", "CPU 列表: 范围 \"%1\" 是倒序的"), {error.part}, language);
    case percore::CpuListError::Reason::ListedTwice:
      return Filled(TRANSLATABLE("TPerCoreForm", "CPU 列表: CPU %1 列出了两次"), {error.part}, language);
    case percore::CpuListError::Reason::NoSuchCpu:
      return Filled(TRANSLATABLE("TPerCoreForm", "CPU 列表: 本机没有 CPU %1"), {error.part}, language);
    case percore::CpuListError::Reason::Offline:
      return Filled(TRANSLATABLE("TPerCoreForm", "CPU 列表: CPU %1 已离线"), {error.part}, language);
  }
  // A reason not handled above gets the error's own untranslated message.
  return error.what();
}

std::string DurationText(std::chrono::seconds duration) {
  const long long seconds = std::max<long long>(duration.count(), 0);
  char text[32];
  // Hours are not padded and are not capped. For example, 3725 s gives 3725/3600 = 1, 3725/60 % 60
  // = 2 and 3725 % 60 = 5, so the text is "1:02:05".
  std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60, seconds % 60);
  return text;
}

PerCorePlan PlanOfSettings(const PerCoreSettings& settings, const Language& language) {
  std::vector<const TestEntry*> tests;
  // The tests follow the choices' table order, not the order of settings.tests. Ticked names that
  // match no per-core test are dropped, and a name listed twice is still taken once.
  for (const PerCoreTestChoice& choice : PerCoreTestChoices(language))
    if (std::find(settings.tests.begin(), settings.tests.end(), choice.test->name) != settings.tests.end())
      tests.push_back(choice.test);
  PerCorePlan planned;
  try {
    planned.topology = platform::ReadTopology();
    planned.plan = percore::PlanOf(Trimmed(settings.cpuList), std::move(tests), settings.cycles, settings.stepTime,
                                   planned.topology);
  } catch (const percore::CpuListError& error) {
    planned.why = CpuListText(error, language);
    return planned;
  } catch (const std::exception& error) {  // no topology
    // hwloc's words, in brackets after the meaning.
    planned.why = Filled(TRANSLATABLE("TPerCoreForm", "无法读取处理器的拓扑 (%1)"), {error.what()}, language);
    return planned;
  }
  // If no ticked test survives, the plan is dropped. This keeps why empty exactly when a plan
  // exists.
  if (planned.plan->tests.empty()) {
    planned.plan.reset();
    planned.why = Text(TRANSLATABLE("TPerCoreForm", "没有选择测试"), language);
  }
  return planned;
}

std::string PlanTimeText(const percore::Plan& plan, std::optional<PerCoreProgress> running, const Language& language) {
  const int steps = plan.Steps();
  if (steps == 0) return "";
  // The step time is cut to whole seconds before any sum.
  const auto stepTime = std::chrono::duration_cast<std::chrono::seconds>(plan.stepTime);
  const std::string total = Filled(TRANSLATABLE("TPerCoreForm", "计划: %1 步, 共 %2"),
                                   {std::to_string(steps), DurationText(steps * stepTime)}, language);
  if (!running) return total;
  // A step that overruns counts as at most one stepTime. For example, with 3 steps of 600 s,
  // stepsDone 0 and inStep 45 s, left is 1800 − 45 = 1755 s, shown as "0:29:15". A negative left
  // prints as 0:00:00.
  const auto left = (steps - running->stepsDone) * stepTime - std::min(running->inStep, stepTime);
  return total + Filled(TRANSLATABLE("TPerCoreForm", ", 剩余 %1"), {DurationText(left)}, language);
}

TableView PerCoreTableOf(const percore::Result& result, int stepsDone, const platform::Topology& topology,
                         const Language& language) {
  TableView table;
  table.centred = true;
  if (result.cpus.empty()) return table;
  // The columns come from the first CPU's tallies. Every CPU's tests must list at least as many
  // tallies, in the same order, because they are indexed by column.
  for (const percore::TestTally& tally : result.cpus.front().tests)
    table.columns.push_back({TestCaption(*tally.test, language), ""});
  const std::size_t columns = table.columns.size();
  for (std::size_t row = 0; row < result.cpus.size(); ++row) {
    const percore::CpuResult& cpu = result.cpus[row];
    TableRow shown{CpuCaption(percore::NamePartsOf(cpu.cpu, topology), language), {}};
    for (std::size_t column = 0; column < columns; ++column) {
      const percore::TestTally& tally = cpu.tests[column];
      // Steps are counted CPU by CPU, test by test. With 2 tests and stepsDone 3, row 0 shows both
      // cells and row 1 shows only its first. The alarm follows faults, whether or not the cell is
      // shown as run.
      const bool ran = int(row * columns + column) < stepsDone;
      shown.cells.push_back(
          {ran ? std::to_string(tally.passes) + "/" + std::to_string(tally.faults) : NotRun, tally.faults > 0});
    }
    table.rows.push_back(std::move(shown));
  }
  return table;
}

std::string PerCoreTestingText(const Language& language) { return Text(TRANSLATABLE("TPerCoreForm", "测试中..."), language); }
std::string PerCoreStoppingText(const Language& language) {
  return Text(TRANSLATABLE("TPerCoreForm", "正在停止..."), language);
}

std::string PerCoreVerdict(const percore::Result& result, const platform::Topology& topology, const Language& language) {
  std::string suspects;
  for (const percore::CpuResult& cpu : result.cpus)
    if (cpu.Faulted()) suspects += (suspects.empty() ? "" : ", ") + CpuCaption(percore::NamePartsOf(cpu.cpu, topology), language);
  if (suspects.empty()) suspects = Text(TRANSLATABLE("TPerCoreForm", "无"), language);
  return Filled(TRANSLATABLE("TPerCoreForm", "可疑核心: %1"), {suspects}, language) +
         (result.stopped ? Text(TRANSLATABLE("TPerCoreForm", " (已停止)"), language) : "");
}

PerCoreCommands PerCoreCommandsOf(bool startAllowed, bool running, bool stopAsked) {
  // Start needs permission and no run here. Stop is offered once per run, until it is asked.
  return {startAllowed && !running, running && !stopAsked};
}

}  // namespace view
