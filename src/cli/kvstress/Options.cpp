/*
 * Turns kvstress's command line into StressOptions with CLI11, and writes those options back out
 * as JSON for the summary. ParseCommandLine binds most options to strings and converts them only
 * after parsing, through helpers that throw CLI::ValidationError with the option's name. It then
 * derives the ordered list of test steps and runs CheckCombinations to reject option sets that
 * cannot do what they ask. Help, version, usage errors and success all come back as one
 * ParsedCommandLine. RunsStep and the helpers built on it read only mode and steps, and heat mode
 * counts as running no step.
 */
#include "cli/kvstress/Options.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <sstream>

#include <CLI/CLI.hpp>

#include "cli/kvstress/ExitCodes.h"
#include "cli/kvstress/TextColumns.h"
#include "core/platform/Console.h"
#include "core/platform/Devices.h"
#include "core/platform/Display.h"
#include "core/platform/PhysicalMemory.h"
#include "core/platform/TerminationSignals.h"
#include "core/run/PerCore.h"
#include "core/sweep/Sweep.h"
#include "core/sysinfo/Licence.h"
#include "core/workers/Memory.h"
#include "core/workers/TestTable.h"

namespace {

// Help goes to standard output: its lines fit the terminal there with one column to spare, as
// the status line's do (some terminals wrap a line that fills the last column); 80 columns
// where it is no terminal.
constexpr int kStdout = 1;

// A 120-column terminal gives 119. When TerminalColumns returns 0 or 1 (for example, not a
// terminal), the fallback 80 is used, which gives 79, so the width is never 0.
std::size_t HelpColumns() {
  const int columns = platform::TerminalColumns(kStdout);
  return std::size_t(columns > 1 ? columns : 80) - 1;
}

// The middle of the text comes from TerminationSignalsText, so it names whatever signals this
// platform stops on.
std::string Description() {
  return std::string("kvstress: the stress test without a window. Loads the processor, the floating-point unit, "
                     "memory, caches and the fixed drives until the duration has passed or it is interrupted (") +
         platform::TerminationSignalsText() +
         " stop it as Stop does; a second Ctrl-C leaves at once). "
         "--per-core runs the tests on one CPU at a time and names the cores that faulted; --sweep runs "
         "small kernels of each instruction class there and names the core that computes wrong.";
}

// Fields the certificate takes from the command line; the CPU identification, the vendor and
// the speed are always the detected ones, as in the creation dialog.
const std::vector<std::string> kFieldNames = {"name",    "organisation", "cpu",    "motherboard",
                                              "chipset", "cooling",      "memory", "os", "comment"};

// Builds the help footer: one indented line per kExitCodes row, with the status number first and
// then its meaning.
std::string ExitCodesText() {
  std::ostringstream text;
  text << "Exit codes:\n";
  for (const ExitCodeRow& row : kExitCodes) text << "  " << ExitStatus(row.code) << "  " << row.meaning << "\n";
  return text.str();
}

// The names of tests, comma-separated.
std::string TestNamesText(std::span<const TestEntry> tests = AllTests()) {
  // The comma goes only before the second and later names, so one test gives its bare name and an
  // empty span gives "".
  std::string names;
  for (const TestEntry& test : tests) names += (names.empty() ? "" : ",") + std::string(test.name);
  return names;
}

// --tests's help: every test with what it loads, and the defaults.
std::string TestsHelp() {
  // Lists every test with its help in AllTests order, and gathers the names flagged perCore into
  // the per-core default shown at the end.
  std::string help = "a subset of ";
  std::string perCore;
  for (const TestEntry& test : AllTests()) {
    help += std::string(test.name) + " (" + test.help + "), ";
    if (test.perCore) perCore += (perCore.empty() ? "" : ",") + std::string(test.name);
  }
  return help + "comma-separated or repeated (default: the first six; per-core: " + perCore + ")";
}

// "quicksort,prime" (each --tests given) as steps in the window's order; throws CLI::ValidationError.
std::vector<int> StepsOf(const std::vector<std::string>& lists) {
  // Every --tests value is joined into one list first, so "a,b" and a repeated --tests a --tests b
  // split the same way. A name seen twice adds its step once. The sort puts steps in step order
  // whatever order they were typed in, so "prime,quicksort,prime" and "quicksort,prime" give the
  // same vector. An empty value reads no name and fails with "names no test".
  std::vector<int> steps;
  std::string list;
  for (const std::string& given : lists) list += (list.empty() ? "" : ",") + given;
  std::istringstream names(list);
  for (std::string name; std::getline(names, name, ',');) {
    const TestEntry* test = TestNamed(name);
    if (!test)
      throw CLI::ValidationError("--tests", "unknown test '" + name + "' (tests: " + TestNamesText() + ")");
    if (std::find(steps.begin(), steps.end(), test->step) == steps.end()) steps.push_back(test->step);
  }
  if (steps.empty()) throw CLI::ValidationError("--tests", "names no test");
  std::sort(steps.begin(), steps.end());
  return steps;
}

// The steps given and the graphics card's two tests, in step order.
std::vector<int> WithGpuSteps(std::vector<int> steps) {
  // A GPU step is added only when --tests did not already name it, so it never appears twice. The
  // final sort puts the GPU steps back among the others in step order.
  for (const int step : {GpuMemoryStep, GpuComputeStep})
    if (std::find(steps.begin(), steps.end(), step) == steps.end()) steps.push_back(step);
  std::sort(steps.begin(), steps.end());
  return steps;
}

int PositiveCount(const std::string& option, const std::string& text) {
  // from_chars must consume the whole text, so "12x" and "1.5" are rejected, and "+3" or " 3" fail
  // because from_chars takes no sign or space. Values past int overflow as an error, and only 1 to
  // 4096 pass.
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < 1 || value > 4096)
    throw CLI::ValidationError(option, "'" + text + "' is not a count from 1 to 4096");
  return value;
}

std::size_t DeviceIndexOf(const std::string& text) {
  // Empty text is rejected explicitly. Parsing into an unsigned type rejects "-1", and anything
  // above 255 is refused, so "300" fails even though it parses.
  std::size_t index = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), index);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || index > 255)
    throw CLI::ValidationError("--gpu-device", "'" + text + "' is not a device number of kvstress --gpu-list");
  return index;
}

std::string IsaNamesText() {
  // Gives "auto" followed by each ISA name joined with '|', widest first. The same text appears in
  // the --isa help and in its error.
  std::string names = "auto";
  for (const vectest::Isa isa : {vectest::Isa::Avx512, vectest::Isa::Avx2, vectest::Isa::Sse4,
                                 vectest::Isa::Ssse3, vectest::Isa::Scalar})
    names += std::string("|") + vectest::IsaName(isa);
  return names;
}

std::uint64_t SizeOf(const std::string& option, const std::string& text) {
  // Wraps memtest::ParseSize and turns its empty result into a usage error that names the option.
  // Both --memory and --gpu-memory use it.
  const auto bytes = memtest::ParseSize(text);
  if (!bytes) throw CLI::ValidationError(option, "'" + text + "' is not a size such as 512M, 2G or 1.5G");
  return *bytes;
}

vectest::Isa IsaOf(const std::string& text) {
  // Wraps ParseIsa the same way. The error repeats the accepted names from IsaNamesText.
  const auto isa = vectest::ParseIsa(text);
  if (!isa) throw CLI::ValidationError("--isa", "'" + text + "' is not one of " + IsaNamesText());
  return *isa;
}

std::chrono::seconds DurationOf(const std::string& option, const std::string& text) {
  // Lets --duration, --step-time and --hang-timeout share ParseDuration while each error still
  // names its own option.
  const auto duration = ParseDuration(text);
  if (!duration) throw CLI::ValidationError(option, "'" + text + "' is not a duration such as 90s, 10m or 2h");
  return *duration;
}

// A seed as a sweep's finding shows it (0x and 16 hexadecimal digits), or in decimal.
std::uint64_t SeedOf(const std::string& text) {
  // The 0x prefix counts only when something follows it. So "0x" alone is parsed as decimal,
  // from_chars stops at the 'x', and the end check rejects it. "0xFF" reads base 16 from the third
  // character and gives 255. A value past 64 bits fails with result_out_of_range.
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const char* begin = text.data() + (hex ? 2 : 0);
  std::uint64_t seed = 0;
  const auto [end, error] = std::from_chars(begin, text.data() + text.size(), seed, hex ? 16 : 10);
  if (text.empty() || error != std::errc() || end != text.data() + text.size())
    throw CLI::ValidationError("--replay", "'" + text + "' is not a seed such as 0x00000000deadbeef");
  return seed;
}

std::pair<std::string, std::string> FieldOf(const std::string& text) {
  // The name is everything before the first '=' and the value is everything after it. The value
  // may be empty ("cpu=") or contain further '=' signs. Text without '=' is rejected even when it
  // is a valid name.
  const std::size_t equals = text.find('=');
  const std::string name = text.substr(0, equals);
  if (equals == std::string::npos || std::find(kFieldNames.begin(), kFieldNames.end(), name) == kFieldNames.end()) {
    std::string names;
    for (const std::string& field : kFieldNames) names += (names.empty() ? "" : ",") + field;
    throw CLI::ValidationError("--field", "'" + text + "' is not NAME=VALUE with a NAME of " + names);
  }
  return {name, text.substr(equals + 1)};
}

// Whether the command line gave the option name; false for one that this system does not offer.
bool Given(const CLI::App& app, const char* name) {
  // Options registered only on some systems (--plot, --offline-bad-pages, --hardware-errors) are
  // unknown to the app elsewhere. get_option_no_throw then returns null, so checks that list them
  // work on every system.
  const CLI::Option* option = app.get_option_no_throw(name);
  return option != nullptr && option->count() > 0;
}

// The options of checked results and of the self-test of fault detection.
void AddCheckingOptions(CLI::App& app, StressOptions& o) {
  // The flag's callback only ever clears verify; nothing on the command line sets it back.
  app.add_flag_callback("--no-verify", [&o] { o.verify = false; },
                        "do not check the tests' results against their known answers (checked by default)");
  app.add_flag("--self-test", o.selfTest,
               "inject every fault kind into a pass of every test, print which were caught and exit "
               "(0 only when all were)");
}

// The sweep runs its kernels alone: the options of the tests, the heat load and the other outputs
// do not apply to it, nor its own options to other runs.
void CheckSweepCombinations(const StressOptions& o, const CLI::App& app) {
  // When not sweeping, only the sweep's own option is checked here; the remaining rules run in
  // CheckCombinations.
  if (!o.sweep) {
    if (Given(app, "--sweep-kernels")) throw CLI::ValidationError("--sweep-kernels", "applies to --sweep only");
    return;
  }
  if (o.mode != StressMode::Normal) throw CLI::ValidationError("--sweep", "runs its kernels alone: --mode does not apply");
  // --cpus, --duration and --sweep-kernels are missing from this list on purpose, because the
  // sweep uses them.
  for (const char* option : {"--per-core", "--tests", "--copies", "--threads", "--step-time", "--cycles", "--memory",
                             "--keep-going", "--offline-bad-pages", "--isa", "--certificate", "--plot", "--metrics",
                             "--ocp", "--compare", "--hang-timeout", "--gpu", "--gpu-device", "--gpu-memory"})
    if (Given(app, option)) throw CLI::ValidationError(option, "does not apply to --sweep");
  // A replay runs a fixed set of passes, so a time limit has nothing to bound. Without a replay,
  // --duration is allowed and turns one round into rounds.
  if (o.replaySeed && Given(app, "--duration"))
    throw CLI::ValidationError("--replay", "runs one pass of each kernel on each CPU: --duration does not apply");
}

// Combinations that cannot do what they ask; a usage error says so before anything runs.
void CheckPerCoreCombinations(const StressOptions& o, const CLI::App& app) {
  // CheckCombinations calls this only when not sweeping, and the sweep checks have already
  // rejected --per-core with --sweep.
  if (!o.perCore) {
    if (Given(app, "--cycles")) throw CLI::ValidationError("--cycles", "applies to --per-core only");
    if (Given(app, "--cpus") && !o.sweep) throw CLI::ValidationError("--cpus", "applies to --per-core and --sweep only");
    return;
  }
  if (o.mode != StressMode::Normal)
    throw CLI::ValidationError("--per-core", "runs the selected tests one CPU at a time: --mode does not apply");
  // A per-core run's length is fixed by --step-time per test per CPU times --cycles, so these
  // options would conflict with it.
  for (const char* option : {"--duration", "--copies", "--certificate"})
    if (Given(app, option))
      throw CLI::ValidationError(option, "does not apply to --per-core (its time is --step-time for each test "
                                         "on each CPU, times --cycles)");
  if (Given(app, "--plot")) throw CLI::ValidationError("--plot", "does not apply to --per-core: its steps draw no chart");
}

void CheckMemoryAndVectorCombinations(const StressOptions& o, const CLI::App& app) {
  // RunsStep is false in heat mode, so heat also rejects the memory options.
  if (!RunsStep(o, MemoryStep))
    for (const char* option : {"--memory", "--keep-going", "--offline-bad-pages"})
      if (Given(app, option)) throw CLI::ValidationError(option, "applies to the memory test only (--tests memory)");
  // --isa is allowed in heat mode even though heat runs no step, because the heat load uses it.
  if (Given(app, "--isa") && o.mode != StressMode::Heat && !RunsStep(o, VectorStep))
    throw CLI::ValidationError("--isa", "applies to the vector test (--tests vector) and to --mode heat only");
}

void CheckGpuCombinations(const StressOptions& o, const CLI::App& app) {
  // gpuTests follows the steps, so --gpu and naming gpu-memory or gpu-compute in --tests both
  // count.
  const bool gpuTests = RunsGpuTests(o);
  if (o.perCore && gpuTests)
    throw CLI::ValidationError("--per-core", "runs tests on one CPU at a time: the graphics card's tests do not apply");
  if (o.mode == StressMode::Heat && Given(app, "--gpu"))
    throw CLI::ValidationError("--mode heat", "runs the heat load only: --gpu does not apply");
  if (Given(app, "--gpu-device") && !gpuTests)
    throw CLI::ValidationError("--gpu-device", "applies to the graphics card's tests only (--gpu)");
  if (Given(app, "--gpu-memory") && !RunsStep(o, GpuMemoryStep))
    throw CLI::ValidationError("--gpu-memory", "applies to the video-memory test only (--gpu, --tests gpu-memory)");
}

// The sweep rules run first. The first rule that fails throws, so only one usage error is ever
// reported.
void CheckCombinations(const StressOptions& o, const CLI::App& app) {
  CheckSweepCombinations(o, app);
  if (!o.sweep) CheckPerCoreCombinations(o, app);
  CheckMemoryAndVectorCombinations(o, app);
  CheckGpuCombinations(o, app);
  if (o.mode == StressMode::Heat && (Given(app, "--tests") || Given(app, "--copies")))
    throw CLI::ValidationError("--mode heat", "runs the heat load only: --tests and --copies do not apply");
  if (o.mode != StressMode::Heat && Given(app, "--threads"))
    throw CLI::ValidationError("--threads", "applies to --mode heat only");
  if (o.mode != StressMode::Troubleshoot && !o.perCore && Given(app, "--step-time"))
    throw CLI::ValidationError("--step-time", "applies to --mode troubleshoot and --per-core only");
  // The certificate needs a set duration. Without --duration the run goes on until interrupted,
  // and no certificate can be written for it.
  if (!o.certificatePath.empty() && (o.mode != StressMode::Normal || !o.duration))
    throw CLI::ValidationError("--certificate", "needs --mode normal and a --duration the run can reach");
  if (!o.certificatePath.empty() && !RunsTheSixTests(o))
    throw CLI::ValidationError("--certificate", "is given for a normal run of the six tests only (" +
                                                   TestNamesText(WindowTests()) +
                                                   "): leave --tests out or name all six");
  if (o.certificatePath.empty() && !o.fields.empty())
    throw CLI::ValidationError("--field", "applies to --certificate only");
  // Counts every occurrence of every option, including --self-test itself, so a total above 1
  // means another option or a repeated --self-test.
  std::size_t optionsGiven = 0;
  for (const CLI::Option* option : app.get_options()) optionsGiven += option->count();
  if (o.selfTest && optionsGiven > 1) throw CLI::ValidationError("--self-test", "takes no other option");
}

}  // namespace

// The last character picks the unit and is removed; no suffix means seconds. The count must be
// positive and at most 100 years expressed in that unit (36500 for 'd'), so count times multiplier
// cannot overflow. For example, "10m" gives 10 × 60 = 600 s, "s" alone leaves no digits, and "0s"
// and "1.5h" are rejected.
std::optional<std::chrono::seconds> ParseDuration(std::string_view text) {
  if (text.empty()) return std::nullopt;
  long long multiplier = 1;
  switch (text.back()) {
    case 's': multiplier = 1; text.remove_suffix(1); break;
    case 'm': multiplier = 60; text.remove_suffix(1); break;
    case 'h': multiplier = 3600; text.remove_suffix(1); break;
    case 'd': multiplier = 86400; text.remove_suffix(1); break;
    default: break;
  }
  long long count = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || count <= 0 ||
      count > 100LL * 365 * 86400 / multiplier)
    return std::nullopt;
  return std::chrono::seconds(count * multiplier);
}

// Gives the same names FieldOf accepts, in the same order.
const std::vector<std::string>& CertificateFieldNames() { return kFieldNames; }

// In heat mode this is false even though steps still holds the default tests.
bool RunsStep(const StressOptions& options, int step) {
  return options.mode != StressMode::Heat &&
         std::find(options.steps.begin(), options.steps.end(), step) != options.steps.end();
}

// Any mode other than heat and troubleshoot is named "normal".
const char* ModeName(StressMode mode) {
  switch (mode) {
    case StressMode::Heat: return "heat";
    case StressMode::Troubleshoot: return "troubleshoot";
    default: return "normal";
  }
}

// Wraps help to the width of the terminal on standard output.
ParsedCommandLine ParseCommandLine(int argc, const char* const* argv) {
  return ParseCommandLine(argc, argv, HelpColumns());
}

// The width is a parameter so help can be wrapped to a given width rather than the terminal's.
ParsedCommandLine ParseCommandLine(int argc, const char* const* argv, std::size_t helpColumns) {
  CLI::App app(Description(), "kvstress");
  app.footer(ExitCodesText());
  // Fixes the width of the option-name column in the help at 34 characters.
  app.get_formatter()->column_width(34);

  StressOptions o;
  // These options are kept as text and converted after parsing. An empty string means the option
  // was not given, and a bad value gets this program's own message.
  std::string mode = "normal", duration, stepTime, copies, threads, memory, isa, cycles, hangTimeout, gpuDevice,
              gpuMemory;
  bool gpu = false;
  std::vector<std::string> tests, fields;
  app.add_option("--mode", mode, "normal (six tests at once), heat (busy threads) or troubleshoot "
                                 "(one test at a time, naming the one that faults)")
      ->check(CLI::IsMember({"normal", "heat", "troubleshoot"}))
      ->type_name("MODE")
      ->default_str("normal");
  app.add_option("--duration", duration, "run time: 90s, 10m, 2h, 1d (default: until interrupted)")->type_name("D");
  app.add_option("--step-time", stepTime, "troubleshoot and per-core: time of each test (default 60s)")->type_name("D");
  app.add_option("--tests", tests, TestsHelp())
      ->type_name("LIST")
      ->allow_extra_args(false);
  app.add_option("--copies", copies, "N or auto: chains of each selected test (default 1; auto: one per online CPU)")->type_name("N|auto");
  app.add_option("--threads", threads, "heat: busy threads (default: one per online CPU)")->type_name("N");
  app.add_option("--hang-timeout", hangTimeout, "a worker that shows no progress for D is a fault (\"hung\"); 0 "
                 "turns the watchdog off (default: 1 minute, or 20 times the slowest pass of its test if longer)")
      ->type_name("D");
  app.add_option("--json", o.jsonPath, "write the summary as JSON to FILE ('-': standard output)")->type_name("FILE");
  app.add_option("--metrics", o.metricsPath, "rewrite FILE every 10 s in the Prometheus text format")->type_name("FILE");
  app.add_option("--ocp", o.ocpPath, "write the run in the OCP Test and Validation output format (JSON lines) to "
                                    "FILE at its end ('-': standard output)")->type_name("FILE");
  app.add_flag("--compare", o.compare, "at the end, set each test's median beside the last 10 runs of the same "
                                       "mode in the journal and name the tests that dropped below their noise");
  // --plot exists only where the chart program is present; elsewhere CLI11 rejects it as an
  // unknown option.
  if (platform::HasChartProgram())
    app.add_option("--plot", o.plotPath, "at the end, draw the chart of the scores, temperature and clock "
                                        "over the run into FILE as PNG (no display needed; runs kvplot, "
                                        "which must be beside kvstress)")->type_name("FILE.png");
  app.add_option("--memory", memory, "memory test: working set such as 512M or 2G (default 70 % of the available "
                                     "memory, at most all of it but 256 MiB)")->type_name("SIZE");
  app.add_flag("--keep-going", o.keepGoing, "memory test: count mismatches and go on instead of halting");
  // --offline-bad-pages is registered only where pages can be taken offline.
  if (platform::OfflinesPages())
    app.add_flag("--offline-bad-pages", o.offlineBadPages,
                 "memory test: at the end of a run with memory errors, have the kernel take their pages out of "
                 "use until the next boot (root; soft_offline_page)");
  app.add_option("--isa", isa, "vector test and heat: " + IsaNamesText() + " (default auto, the widest "
                               "the CPU has; a narrower one is forced)")->type_name("ISA");
  app.add_flag("--gpu", gpu, "also test the graphics card through Vulkan: its video memory (gpu-memory) and a "
                             "compute load with known answers (gpu-compute); a machine without Vulkan says so and "
                             "runs the rest");
  app.add_flag("--gpu-list", o.gpuList, "print the Vulkan devices (name, type, driver, memory heaps) and exit");
  app.add_option("--gpu-device", gpuDevice, "the graphics card's tests: the device N of --gpu-list (default 0)")
      ->type_name("N");
  app.add_option("--gpu-memory", gpuMemory, "video-memory test: size such as 512M or 2G (default the device-local "
                                            "heap but a margin for the display; 64 MiB on a software device)")
      ->type_name("SIZE");
  app.add_flag("--per-core", o.perCore, "run the tests on one CPU at a time, each pinned there while the "
                                        "others idle, and name the cores that faulted");
  app.add_option("--cpus", o.cpus, "per-core and sweep: CPUs such as 0-3,8 (default: per-core one per physical "
                                   "core, sweep every online CPU)")->type_name("LIST");
  app.add_option("--cycles", cycles, "per-core: rounds over the CPUs (default 1)")->type_name("N");
  app.add_flag("--sweep", o.sweep, "find the core that computes wrong: small kernels of each instruction class, "
                                  "each checked by another path, on one pinned CPU at a time, one round or "
                                  "rounds for --duration; a failing pass is replayed on its CPU and another "
                                  "before the verdict");
  app.add_option("--sweep-kernels", o.sweepKernels, "sweep: kernels, comma-separated (default: all this CPU "
                                                    "has, of " + sweep::KernelNames() + ")")->type_name("LIST");
  std::string replay;
  app.add_option("--replay", replay, "run the sweep's pass of SEED again (a finding's seed), once for each "
                                     "kernel and CPU given (implies --sweep)")->type_name("SEED");
  app.add_flag("--drives", o.drives, "print the drive table and exit");
  // --hardware-errors is offered only when HardwareFactsNotRead reports nothing unread.
  if (platform::HardwareFactsNotRead().Empty())
    app.add_flag("--hardware-errors", o.hardwareErrors,
                 "print the memory error counters of the EDAC memory controllers and the machine checks "
                 "in the kernel log, and exit");
  bool version = false;
  app.add_flag("--version", version, "print the version and the licence, and exit");
  app.add_flag("-q,--quiet", o.quiet, "no status line, console lines or table: only faults, errors and the verdict line");
  app.add_option("--certificate", o.certificatePath,
                 "after a normal run of the six tests that reached its duration without a fault, write a "
                 "certificate to FILE")->type_name("FILE");
  app.add_option("--field", fields, "NAME=VALUE for the certificate (repeatable; NAME: name, organisation, "
                                    "cpu, motherboard, chipset, cooling, memory, os, comment)")->type_name("NAME=VALUE");
  AddCheckingOptions(app, o);

  try {
    app.parse(argc, argv);
    // --version returns before any conversion or combination check, so it wins over other options,
    // even invalid values.
    if (version) return {std::nullopt, ExitStatus(ExitCode::Clean), VersionText("kvstress", KELVARA_VERSION), false};
    // CLI::IsMember has already limited mode to these three names.
    o.mode = mode == "heat" ? StressMode::Heat : mode == "troubleshoot" ? StressMode::Troubleshoot : StressMode::Normal;
    if (!duration.empty()) o.duration = DurationOf("--duration", duration);
    if (!stepTime.empty()) o.stepTime = DurationOf("--step-time", stepTime);
    // "0" is handled by hand because ParseDuration rejects a zero count. "0s" still fails.
    if (hangTimeout == "0") o.hangTimeout = std::chrono::seconds(0);
    else if (!hangTimeout.empty()) o.hangTimeout = DurationOf("--hang-timeout", hangTimeout);
    // The default steps depend on the run. A per-core run takes the tests of AllTests flagged
    // perCore; otherwise every window test is used.
    for (const TestEntry& test : o.perCore ? AllTests() : WindowTests())
      if (test.perCore || !o.perCore) o.steps.push_back(test.step);
    // --tests replaces the defaults entirely rather than adding to them.
    if (app.count("--tests") > 0) o.steps = StepsOf(tests);
    // This comes after --tests, so --gpu adds both GPU steps to either the defaults or the chosen
    // list.
    if (gpu) o.steps = WithGpuSteps(o.steps);
    if (!memory.empty()) o.memoryBytes = SizeOf("--memory", memory);
    if (!gpuMemory.empty()) o.gpuMemoryBytes = SizeOf("--gpu-memory", gpuMemory);
    if (!gpuDevice.empty()) o.gpuDevice = DeviceIndexOf(gpuDevice);
    if (!isa.empty()) o.isa = IsaOf(isa);
    if (!cycles.empty()) o.cycles = PositiveCount("--cycles", cycles);
    // The comma operator sets both the seed and the sweep, so a replay alone goes through the
    // sweep's rules.
    if (!replay.empty()) o.replaySeed = SeedOf(replay), o.sweep = true;
    if (copies == "auto") o.copiesAuto = true;
    else if (!copies.empty()) o.copies = PositiveCount("--copies", copies);
    if (!threads.empty()) o.threads = PositiveCount("--threads", threads);
    for (const std::string& field : fields) o.fields.push_back(FieldOf(field));
    // The checks read the converted StressOptions, so they must come after every conversion above.
    CheckCombinations(o, app);
    // When --ocp and --json are both "-", both would write to standard output.
    if (o.ocpPath == "-" && o.jsonPath == "-")
      throw CLI::ValidationError("--ocp", "and --json cannot both write to standard output");
    // The command line is rebuilt by joining argv with single spaces and no quoting, and only on
    // success.
    for (int i = 0; i < argc; ++i) o.commandLine += (i ? " " : "") + std::string(argv[i]);
  } catch (const CLI::CallForHelp&) {
    // Help is wrapped to helpColumns and exits cleanly. The last field is false here and true only
    // on a usage error.
    return {std::nullopt, ExitStatus(ExitCode::Clean), WrapToColumns(app.help(), helpColumns), false};
  } catch (const CLI::ParseError& error) {
    // CLI::ValidationError is a CLI::ParseError, so every conversion and combination error above
    // ends here too, prefixed with "kvstress:".
    return {std::nullopt, ExitStatus(ExitCode::UsageOrEnvironment),
            std::string("kvstress: ") + error.what() + " (see kvstress --help)", true};
  }
  // Only this path returns options, with status 0 and no text.
  return {o, 0, {}, false};
}

// duration_seconds is null for a run that goes until interrupted, and tests are written by name in
// step order. Later blocks remove keys that the run's kind ignores: a sweep and heat drop tests
// and copies, and per-core drops copies.
nlohmann::json OptionsJson(const StressOptions& o) {
  nlohmann::json tests = nlohmann::json::array();
  for (const int step : o.steps) tests.push_back(TestOfStep(step).name);
  nlohmann::json json = {{"mode", ModeName(o.mode)},
                         {"duration_seconds", o.duration ? nlohmann::json(o.duration->count()) : nlohmann::json()},
                         {"tests", tests},
                         {"copies", o.copiesAuto ? nlohmann::json("auto") : nlohmann::json(o.copies)},
                         {"verify", o.verify}};
  // step_time_seconds is written only where the step time is used.
  if (o.mode == StressMode::Troubleshoot || o.perCore) json["step_time_seconds"] = o.stepTime.count();
  if (o.hangTimeout) json["hang_timeout_seconds"] = o.hangTimeout->count();
  if (RunsStep(o, MemoryStep)) {
    // memory_bytes is "auto" when memoryBytes is zero, the default 70 % working set.
    json["memory_bytes"] = o.memoryBytes ? nlohmann::json(o.memoryBytes) : nlohmann::json("auto");
    json["keep_going"] = o.keepGoing;
    json["offline_bad_pages"] = o.offlineBadPages;
  }
  if (o.isa) json["isa"] = vectest::IsaName(*o.isa);
  // gpu_device is written only when a GPU test runs.
  if (RunsGpuTests(o)) json["gpu_device"] = o.gpuDevice;
  if (RunsStep(o, GpuMemoryStep))
    json["gpu_memory_bytes"] = o.gpuMemoryBytes ? nlohmann::json(o.gpuMemoryBytes) : nlohmann::json("auto");
  if (o.sweep) {
    json["sweep"] = true;
    json["sweep_kernels"] = o.sweepKernels.empty() ? nlohmann::json("auto") : nlohmann::json(o.sweepKernels);
    // A sweep and a per-core run both write cpus from the same list, with "auto" for an empty one.
    json["cpus"] = o.cpus.empty() ? nlohmann::json("auto") : nlohmann::json(o.cpus);
    // The seed is written with sweep::Hex, the form --replay reads back.
    if (o.replaySeed) json["replay_seed"] = sweep::Hex(*o.replaySeed);
    json.erase("tests");
    json.erase("copies");
  }
  if (o.perCore) {
    json["per_core"] = true;
    json["cpus"] = o.cpus.empty() ? nlohmann::json("auto") : nlohmann::json(o.cpus);
    json["cycles"] = o.cycles;
    json.erase("copies");
  }
  if (o.mode == StressMode::Heat) {
    json.erase("tests");
    json.erase("copies");
    // threads is "auto" when no --threads was given (zero).
    json["threads"] = o.threads > 0 ? nlohmann::json(o.threads) : nlohmann::json("auto");
  }
  return json;
}

// Either GPU step counts, and in heat mode neither does.
bool RunsGpuTests(const StressOptions& o) { return RunsStep(o, GpuMemoryStep) || RunsStep(o, GpuComputeStep); }

// The size check rejects runs with extra steps, such as the GPU tests. The member check then needs
// every window test. Heat mode always fails, because RunsStep is false there.
bool RunsTheSixTests(const StressOptions& o) {
  const std::span<const TestEntry> six = WindowTests();
  if (o.steps.size() != six.size()) return false;
  return std::all_of(six.begin(), six.end(), [&o](const TestEntry& test) { return RunsStep(o, test.step); });
}
