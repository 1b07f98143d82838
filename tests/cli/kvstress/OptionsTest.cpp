// The command line of kvstress: durations, the options as the run sees them, and the usage
// errors that leave with status 2 before anything runs.

#include "cli/kvstress/Options.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "cli/kvstress/ExitCodes.h"
#include "cli/kvstress/TextColumns.h"
#include "core/workers/TestTable.h"
#include "CommandLine.h"

namespace {

// Each case feeds one text to ParseDuration. A suffix of s, m, h or d multiplies the number (10m
// is 10 × 60 = 600, 1d is 86400) and a bare number counts as seconds. Zero, an empty text, a lone
// suffix, a sign, a fraction, an unknown suffix, an inner blank and 99999999999999h are all
// refused.
TEST(KvstressOptions, Durations) {
  const struct {
    const char* text;
    long long seconds;  // 0: rejected
  } cases[] = {{"90s", 90}, {"10m", 600}, {"2h", 7200}, {"1d", 86400}, {"45", 45},
               {"0s", 0},   {"", 0},      {"s", 0},     {"-5m", 0},    {"1.5h", 0},
               {"10x", 0},  {"10 m", 0},  {"99999999999999h", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto duration = ParseDuration(c.text);
    // A refused text gives an empty optional, which is compared as 0. This only tells refusal
    // apart because no accepted text yields 0 ("0s" itself is refused).
    EXPECT_EQ(duration ? duration->count() : 0, c.seconds);
  }
}

// Parsing no arguments at all must still yield options rather than a message.
TEST(KvstressOptions, DefaultsAreTheWindowsNormalRunUntilInterrupted) {
  const ParsedCommandLine parsed = Parse({});
  ASSERT_TRUE(parsed.options);
  const StressOptions& o = *parsed.options;
  EXPECT_EQ(o.mode, StressMode::Normal);
  EXPECT_FALSE(o.duration);
  // The six tests of the table, as steps 1 to 6 in order.
  EXPECT_EQ(o.steps, (std::vector<int>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(o.copies, 1);
  EXPECT_FALSE(o.copiesAuto);
  EXPECT_EQ(o.stepTime.count(), 60);
  EXPECT_TRUE(o.verify);  // unlike the window, results are checked unless --no-verify
  EXPECT_FALSE(o.selfTest);
}

// --no-verify must reach both the options and their JSON form, and --self-test on its own is a
// valid command line.
TEST(KvstressOptions, CheckingCanBeTurnedOffAndTheSelfTestRunsAlone) {
  const ParsedCommandLine unchecked = Parse({"--no-verify", "--duration", "1m"});
  ASSERT_TRUE(unchecked.options) << unchecked.message;
  EXPECT_FALSE(unchecked.options->verify);
  EXPECT_EQ(OptionsJson(*unchecked.options)["verify"], false);
  // The JSON writes the verify key in both states, true as well as false.
  EXPECT_EQ(OptionsJson(*Parse({}).options)["verify"], true);

  const ParsedCommandLine selfTest = Parse({"--self-test"});
  ASSERT_TRUE(selfTest.options) << selfTest.message;
  EXPECT_TRUE(selfTest.options->selfTest);
}

// Options of several modes are checked here, each set on a command line its own rules accept.
TEST(KvstressOptions, EveryOptionReachesTheRun) {
  const ParsedCommandLine parsed =
      Parse({"--mode", "troubleshoot", "--duration", "10m", "--step-time", "90s", "--tests", "prime,quicksort,prime",
             "--copies", "auto", "--json", "-", "--metrics", "/tmp/m.prom", "--quiet"});
  ASSERT_TRUE(parsed.options) << parsed.message;
  const StressOptions& o = *parsed.options;
  EXPECT_EQ(o.mode, StressMode::Troubleshoot);
  EXPECT_EQ(o.duration->count(), 600);
  EXPECT_EQ(o.stepTime.count(), 90);
  // quicksort is step 3 and prime step 6, so the repeated prime adds nothing.
  EXPECT_EQ(o.steps, (std::vector<int>{3, 6}));  // the window's order, each once
  EXPECT_TRUE(o.copiesAuto);
  EXPECT_EQ(o.jsonPath, "-");
  EXPECT_EQ(o.metricsPath, "/tmp/m.prom");
  EXPECT_TRUE(o.quiet);
  const nlohmann::json json = OptionsJson(o);
  // The JSON names follow step order, quicksort before prime, not the order typed.
  EXPECT_EQ(json["tests"], nlohmann::json({"quicksort", "prime"}));
  // With --copies auto the JSON keeps the word "auto" rather than a resolved count.
  EXPECT_EQ(json["copies"], "auto");
  EXPECT_EQ(json["step_time_seconds"], 90);

  // --threads is accepted only with heat; the usage-error table refuses it in the default mode.
  const ParsedCommandLine heat = Parse({"--mode", "heat", "--threads", "3"});
  ASSERT_TRUE(heat.options) << heat.message;
  EXPECT_EQ(heat.options->threads, 3);
  EXPECT_EQ(OptionsJson(*heat.options)["threads"], 3);

  const ParsedCommandLine certificate =
      Parse({"--duration", "1h", "--certificate", "x.kvc", "--field", "name=Ann=Lee", "--field", "comment=burn-in"});
  ASSERT_TRUE(certificate.options) << certificate.message;
  // A field splits at its first '=' only, so "name=Ann=Lee" gives the key name and the value
  // "Ann=Lee". The fields keep the order given.
  EXPECT_EQ(certificate.options->fields,
            (std::vector<std::pair<std::string, std::string>>{{"name", "Ann=Lee"}, {"comment", "burn-in"}}));
  // All six tests named, in any order, count as the six a certificate needs. Five or seven are
  // refused in the usage-error table.
  EXPECT_TRUE(Parse({"--tests", "prime,fibonacci,whetstone,quicksort,cache,peripherals", "--duration", "1h",
                     "--certificate", "x.kvc"})
                  .options)
      << "the six tests, named";
}

// --tests given again names more tests, as a comma does.
TEST(KvstressOptions, RepeatedTestsAddUp) {
  const ParsedCommandLine parsed = Parse({"--tests", "prime", "--tests", "cache,quicksort", "--tests", "prime"});
  ASSERT_TRUE(parsed.options) << parsed.message;
  // Step numbers: cache 2, quicksort 3, prime 6. The three --tests merge into one set in step
  // order, and the second prime is dropped.
  EXPECT_EQ(parsed.options->steps, (std::vector<int>{2, 3, 6}));
}

TEST(KvstressOptions, MemoryVectorAndPerCoreOptionsReachTheRun) {
  const ParsedCommandLine memory =
      Parse({"--tests", "vector,memory", "--memory", "1.5G", "--keep-going", "--isa", "avx2"});
  ASSERT_TRUE(memory.options) << memory.message;
  // MemoryStep comes first although vector was typed first: steps keep table order.
  EXPECT_EQ(memory.options->steps, (std::vector<int>{MemoryStep, VectorStep}));
  // Sizes, unlike durations, take a fraction: 1.5G is 1.5 × 1024 MiB = 1536 MiB, which is 1536 <<
  // 20 bytes.
  EXPECT_EQ(memory.options->memoryBytes, 1536ull << 20);
  EXPECT_TRUE(memory.options->keepGoing);
  EXPECT_EQ(memory.options->isa, vectest::Isa::Avx2);
  const nlohmann::json json = OptionsJson(*memory.options);
  EXPECT_EQ(json["memory_bytes"], 1536ull << 20);
  EXPECT_EQ(json["isa"], "avx2");

  // --cpus stays the text typed here; it is only checked against a machine when the plan is made.
  const ParsedCommandLine perCore = Parse({"--per-core", "--cpus", "0-3,8", "--cycles", "3", "--step-time", "2m"});
  ASSERT_TRUE(perCore.options) << perCore.message;
  EXPECT_TRUE(perCore.options->perCore);
  EXPECT_EQ(perCore.options->cpus, "0-3,8");
  EXPECT_EQ(perCore.options->cycles, 3);
  EXPECT_EQ(perCore.options->stepTime.count(), 120);
  // Without --tests, a per-core run keeps steps 3 to 6 and adds the vector test. It leaves out
  // steps 1 and 2, peripherals and cache.
  EXPECT_EQ(perCore.options->steps, (std::vector<int>{3, 4, 5, 6, VectorStep})) << "the processor tests";
  EXPECT_EQ(OptionsJson(*perCore.options)["cycles"], 3);

  // Heat accepts --isa although it runs no vector test; elsewhere --isa needs that test.
  const ParsedCommandLine heat = Parse({"--mode", "heat", "--isa", "scalar"});
  ASSERT_TRUE(heat.options) << heat.message;
  EXPECT_EQ(heat.options->isa, vectest::Isa::Scalar);
}

TEST(KvstressOptions, GpuAddsTheGraphicsCardsTestsToThoseChosen) {
  const ParsedCommandLine withSix = Parse({"--gpu", "--gpu-device", "1", "--gpu-memory", "512M"});
  ASSERT_TRUE(withSix.options) << withSix.message;
  // --gpu appends the two graphics tests after the default six.
  EXPECT_EQ(withSix.options->steps, (std::vector<int>{1, 2, 3, 4, 5, 6, GpuMemoryStep, GpuComputeStep}));
  EXPECT_EQ(withSix.options->gpuDevice, 1u);
  // 512M is 512 << 20 bytes.
  EXPECT_EQ(withSix.options->gpuMemoryBytes, 512ull << 20);
  const nlohmann::json json = OptionsJson(*withSix.options);
  EXPECT_EQ(json["gpu_device"], 1);
  EXPECT_EQ(json["gpu_memory_bytes"], 512ull << 20);

  const ParsedCommandLine named = Parse({"--tests", "gpu-compute,prime", "--gpu"});
  ASSERT_TRUE(named.options) << named.message;
  // gpu-compute named and --gpu given together still yield each graphics step once, after prime.
  EXPECT_EQ(named.options->steps, (std::vector<int>{6, GpuMemoryStep, GpuComputeStep}));
  // Only prime of the six is chosen, so this is not a run of the six tests.
  EXPECT_FALSE(RunsTheSixTests(*named.options));

  const ParsedCommandLine list = Parse({"--gpu-list"});
  // --gpu-list yields options with the flag set, unlike --help and --version, which yield only a
  // message.
  ASSERT_TRUE(list.options) << list.message;
  EXPECT_TRUE(list.options->gpuList);
}

TEST(KvstressOptions, SweepOptionsReachTheRunAndAReplayIsASweep) {
  const ParsedCommandLine sweep = Parse({"--sweep", "--cpus", "1,3", "--sweep-kernels", "aes,crc32c", "--duration", "5m"});
  ASSERT_TRUE(sweep.options) << sweep.message;
  EXPECT_TRUE(sweep.options->sweep);
  EXPECT_EQ(sweep.options->cpus, "1,3");
  EXPECT_EQ(sweep.options->sweepKernels, "aes,crc32c");
  EXPECT_FALSE(sweep.options->replaySeed);
  const nlohmann::json json = OptionsJson(*sweep.options);
  EXPECT_EQ(json["sweep"], true);
  EXPECT_EQ(json["sweep_kernels"], "aes,crc32c");
  // A sweep runs no tests, so its JSON has no "tests" key at all.
  EXPECT_FALSE(json.contains("tests"));
  // A seed is read as hex with 0x, leading zeros allowed, or as decimal. --replay alone turns on
  // sweep.
  for (const auto& [text, seed] : {std::pair{"0x00000000deadbeef", 0xdeadbeefull}, std::pair{"42", 42ull}}) {
    const ParsedCommandLine replay = Parse({"--replay", text, "--sweep-kernels", "aes", "--cpus", "2"});
    ASSERT_TRUE(replay.options) << replay.message;
    EXPECT_TRUE(replay.options->sweep);
    EXPECT_EQ(replay.options->replaySeed, seed);
  }
}

TEST(KvstressOptions, UsageErrorsLeaveWithTwoAndOneLine) {
  // Each case breaks one cross-option rule. For example, heat excludes tests, --step-time needs
  // troubleshoot, and a certificate needs a duration and exactly the six tests. --field needs a
  // certificate and refuses a key that is detected. The memory options need the memory test.
  // Per-core excludes heat, a duration, copies, a plot, zero cycles and the graphics tests. Sweep
  // excludes heat, tests, per-core and graphics. A replay cannot take a duration.
  const std::vector<std::vector<const char*>> cases = {
      {"--mode", "fast"},
      {"--duration", "soon"},
      {"--tests", "quicksort,memtest"},
      {"--tests", ""},
      {"--copies", "0"},
      {"--copies", "many"},
      {"--threads", "2"},                       // heat only
      {"--mode", "heat", "--tests", "prime"},   // heat runs no tests
      {"--step-time", "10s"},                   // troubleshoot only
      {"--certificate", "x.kvc"},               // no duration to reach
      {"--mode", "heat", "--duration", "1m", "--certificate", "x.kvc"},
      {"--tests", "vector", "--duration", "3s", "--certificate", "x.kvc"},  // a certificate is for the six tests
      {"--tests", "quicksort,whetstone,fibonacci,prime,cache", "--duration", "1m", "--certificate", "x.kvc"},
      {"--tests", "peripherals,cache,quicksort,whetstone,fibonacci,prime,memory", "--duration", "1m",
       "--certificate", "x.kvc"},
      {"--tests", "prime", "extra"},
      {"--field", "name=x"},                    // no certificate
      {"--duration", "1m", "--certificate", "x.kvc", "--field", "speed=9 GHz"},  // detected only
      {"--self-test", "--duration", "1m"},      // the self-test is not a run
      {"--self-test", "--no-verify"},
      {"--bogus"},
      {"stray"},
      {"--tests", "memory", "--memory", "lots"},
      {"--memory", "1G"},                       // no memory test
      {"--keep-going"},
      {"--offline-bad-pages"},                  // no memory test
      {"--isa", "avx2"},                        // neither the vector test nor heat
      {"--tests", "vector", "--isa", "sse9"},
      {"--cpus", "0"},                          // per-core and sweep only
      {"--cycles", "2"},
      {"--per-core", "--mode", "heat"},
      {"--per-core", "--duration", "1m"},
      {"--per-core", "--copies", "2"},
      {"--per-core", "--plot", "run.png"},
      {"--per-core", "--cycles", "0"},
      {"--gpu-device", "0"},                    // no graphics card's test
      {"--tests", "gpu-compute", "--gpu-memory", "1G"},  // not the video-memory test
      {"--gpu", "--gpu-device", "-1"},
      {"--gpu", "--gpu-memory", "lots"},
      {"--mode", "heat", "--gpu"},
      {"--per-core", "--gpu"},
      {"--per-core", "--tests", "gpu-memory"},
      {"--sweep-kernels", "aes"},               // sweep only
      {"--sweep", "--mode", "heat"},
      {"--sweep", "--tests", "prime"},
      {"--sweep", "--per-core"},
      {"--sweep", "--gpu"},
      {"--replay", "0x12", "--duration", "1m"},  // one pass
      {"--replay", "0xzz"},
      {"--replay", "-1"},
  };
  // Every refusal must look alike: no options, the usage status, an error message of one line.
  for (const auto& arguments : cases) {
    SCOPED_TRACE(testing::PrintToString(arguments));
    const ParsedCommandLine parsed = Parse(arguments);
    EXPECT_FALSE(parsed.options);
    EXPECT_EQ(parsed.exitStatus, ExitStatus(ExitCode::UsageOrEnvironment));
    EXPECT_TRUE(parsed.messageIsError);
    EXPECT_EQ(parsed.message.find('\n'), std::string::npos) << parsed.message;
    // rfind from position 0 matches only at the start, so this checks the message begins with
    // "kvstress: ".
    EXPECT_EQ(parsed.message.rfind("kvstress: ", 0), 0u) << parsed.message;
  }
}

// --help yields no options, status 0 and a message that is not an error.
TEST(KvstressOptions, HelpListsTheOptionsAndTheExitCodes) {
  const char* arguments[] = {"kvstress", "--help"};
  const ParsedCommandLine parsed = ParseCommandLine(2, arguments, 10000);  // each line whole
  EXPECT_FALSE(parsed.options);
  EXPECT_EQ(parsed.exitStatus, 0);
  EXPECT_FALSE(parsed.messageIsError);
  for (const char* option : {"--mode", "--duration", "--step-time", "--tests", "--copies", "--threads", "--json",
                             "--metrics", "--drives", "--quiet", "--certificate", "--field", "--no-verify",
                             "--self-test", "--memory", "--keep-going", "--isa", "--per-core", "--cpus", "--cycles",
                             "--gpu", "--gpu-list", "--gpu-device", "--gpu-memory"})
    EXPECT_NE(parsed.message.find(option), std::string::npos) << option;
  // Each exit-code row must appear as its status number, two blanks, then its meaning.
  for (const ExitCodeRow& row : kExitCodes)
    EXPECT_NE(parsed.message.find(std::to_string(ExitStatus(row.code)) + "  " + row.meaning), std::string::npos);
}

// The help fits the terminal's columns (the program gives one less than it has, 79 where it
// has none): every line, and not a character lost or moved on the way.
TEST(KvstressOptions, HelpIsWrappedToTheColumnsGiven) {
  const auto help = [](std::size_t columns) {
    const char* arguments[] = {"kvstress", "--help"};
    return ParseCommandLine(2, arguments, columns).message;
  };
  const auto printed = [](std::string text) {  // what is printed, whatever the blanks and line ends
    // With blanks and line ends removed, the texts match only if wrapping moved words between
    // lines and lost or reordered none.
    std::erase_if(text, [](char c) { return c == ' ' || c == '\n'; });
    return text;
  };
  const std::string unwrapped = help(10000);
  for (const std::size_t columns : {79u, 60u, 40u}) {
    SCOPED_TRACE(columns);
    const std::string wrapped = help(columns);
    std::istringstream lines(wrapped);
    // Utf8Width counts columns, not bytes, so a line with a multi-byte character is not measured
    // too wide.
    for (std::string line; std::getline(lines, line);) EXPECT_LE(Utf8Width(line), columns) << line;
    EXPECT_EQ(printed(wrapped), printed(unwrapped));
  }
  // A description goes on under itself, not under its option.
  const std::string at79 = help(79);
  const std::size_t compare = at79.find("  --compare");
  ASSERT_NE(compare, std::string::npos) << at79;
  const std::size_t start = at79.find("at the end", compare);
  const std::size_t lineStart = at79.rfind('\n', compare) + 1;
  const std::size_t nextLine = at79.find('\n', compare) + 1;
  // The column of "at the end" on the --compare line is taken as where its description starts. The
  // next line's first non-blank character must sit in that same column.
  EXPECT_EQ(at79.find_first_not_of(' ', nextLine) - nextLine, start - lineStart) << at79;
}

// The options that need what Linux alone has (kvplot, the kernel's page offlining, its EDAC
// counters and log) are offered there only: elsewhere --help leaves them out, and one given is
// a usage error that names it.
TEST(KvstressOptions, OptionsOfLinuxAloneAreOfferedThereOnly) {
#ifdef _WIN32
  // On Windows none of these options is offered.
  constexpr bool kOffered = false;
#else
  constexpr bool kOffered = true;
#endif
  const std::string help = Parse({"--help"}).message;
  const struct {
    std::string option;
    std::vector<const char*> arguments;
  } cases[] = {{"--plot", {"--plot", "run.png"}},
               {"--offline-bad-pages", {"--tests", "memory", "--offline-bad-pages"}},
               {"--hardware-errors", {"--hardware-errors"}}};
  for (const auto& [option, arguments] : cases) {
    SCOPED_TRACE(option);
    // Two leading blanks match the option as a help entry, not as a mention in another entry's
    // text.
    EXPECT_EQ(help.find("  " + option) != std::string::npos, kOffered);
    const ParsedCommandLine parsed = Parse(arguments);
    // --offline-bad-pages is paired with --tests memory because, even where offered, it is refused
    // without the memory test.
    EXPECT_EQ(parsed.options.has_value(), kOffered) << parsed.message;
    // Where an option is not offered, its refusal message must name it.
    if (!kOffered) EXPECT_NE(parsed.message.find(option), std::string::npos) << parsed.message;
  }
}

TEST(KvstressOptions, VersionNamesTheLicence) {
  const ParsedCommandLine parsed = Parse({"--version"});
  EXPECT_FALSE(parsed.options);
  EXPECT_EQ(parsed.exitStatus, 0);
  EXPECT_FALSE(parsed.messageIsError);
  // rfind from 0 checks that the text begins with the program's name and a blank.
  EXPECT_EQ(parsed.message.rfind("kvstress ", 0), 0u) << parsed.message;
  EXPECT_NE(parsed.message.find("Copyright (c) 2026 the Kelvara developers\nMIT licence"), std::string::npos)
      << parsed.message;
}

TEST(KvstressExitCodes, OfAFinishedRun) {
  // By position: a true first argument gives Fault whatever the third says. With the first false,
  // a true second or a false third gives UsageOrEnvironment. Only false, false, true is Clean.
  EXPECT_EQ(ExitCodeOfRun(false, false, true), ExitCode::Clean);
  EXPECT_EQ(ExitCodeOfRun(true, false, true), ExitCode::Fault);
  EXPECT_EQ(ExitCodeOfRun(true, false, false), ExitCode::Fault);  // the fault matters more
  EXPECT_EQ(ExitCodeOfRun(false, false, false), ExitCode::UsageOrEnvironment);
  EXPECT_EQ(ExitCodeOfRun(false, true, true), ExitCode::UsageOrEnvironment);  // never a fault
  // Fault leaves with status 1; the usage errors above leave with the UsageOrEnvironment status.
  EXPECT_EQ(ExitStatus(ExitCode::Fault), 1);
}

}  // namespace
