// The process helper of the program tests, driving the system's shell and tools.

#include "support/ChildProcess.h"

#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <system_error>

#include <gtest/gtest.h>

#include "support/TempDir.h"

using namespace std::chrono_literals;
using Stream = ChildProcess::Stream;

namespace {

constexpr auto kPatience = 60s;  // for what must happen: a loaded machine may be slow, never wrong
constexpr std::size_t kMebibyte = 1 << 20;

ChildCommand Shell(const std::string& script, std::vector<std::string> arguments = {}) {
  ChildCommand command("/bin/sh", {"-c", script, "sh"});
  command.arguments.insert(command.arguments.end(), arguments.begin(), arguments.end());
  return command;
}

bool Reaped(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

TEST(ChildProcess, ArgumentsReachTheProgramEachAsItIs) {
  ChildProcess child(Shell("printf '[%s]\\n' \"$@\"", {"two words", "", "'quoted'", "$HOME", "--x=1", "李四"}));
  EXPECT_EQ(child.Finish(kPatience).exitCode, 0);
  EXPECT_EQ(child.TakeOut(), "[two words]\n[]\n['quoted']\n[$HOME]\n[--x=1]\n[李四]\n");
  EXPECT_EQ(child.TakeErr(), "");
}

TEST(ChildProcess, TellsAnExitStatusFromAnEndBySignal) {
  const struct {
    const char* script;
    int exitCode;
    int signal;
  } cases[] = {{"exit 0", 0, 0}, {"exit 3", 3, 0}, {"exit 255", 255, 0}, {"kill -TERM $$", -1, SIGTERM},
               {"kill -SEGV $$", -1, SIGSEGV}};
  for (const auto& test : cases) {
    SCOPED_TRACE(test.script);
    ChildProcess child(Shell(test.script));
    const ChildEnd end = child.Finish(kPatience);
    EXPECT_FALSE(end.timedOut);
    EXPECT_EQ(end.exitCode, test.exitCode) << end;
    EXPECT_EQ(end.signal, test.signal) << end;
    EXPECT_EQ(end.Exited(), test.signal == 0);
    EXPECT_TRUE(Reaped(child.Pid()));
  }
}

// A child blocks once a pipe holds 64 KiB that nobody reads: reading one pipe to its end
// before the other (in either order), or writing all of standard input before reading, would
// never finish.
TEST(ChildProcess, AMebibyteOnEachPipeInEitherOrderAndThroughStandardInput) {
  const std::string big = "yes out | head -c 1048576; yes err | head -c 1048576 >&2";
  const std::string bigErrorFirst = "yes err | head -c 1048576 >&2; yes out | head -c 1048576";
  for (const std::string& script : {big, bigErrorFirst}) {
    SCOPED_TRACE(script);
    ChildProcess child(Shell(script));
    ASSERT_EQ(child.Finish(kPatience).exitCode, 0);
    const std::string out = child.TakeOut();
    const std::string err = child.TakeErr();
    ASSERT_EQ(out.size(), kMebibyte);
    ASSERT_EQ(err.size(), kMebibyte);
    EXPECT_EQ(out.find_first_not_of("out\n"), std::string::npos);
    EXPECT_EQ(err.find_first_not_of("err\n"), std::string::npos);
  }

  ChildCommand echo = Shell("cat; cat /dev/null >&2");
  for (std::size_t i = 0; i < kMebibyte; ++i) echo.input.push_back(static_cast<char>(i * 7 + i / 4096));
  ChildProcess child(echo);
  ASSERT_EQ(child.Finish(kPatience).exitCode, 0);
  EXPECT_TRUE(child.TakeOut() == echo.input) << "the input came back changed";
}

// The unread rest of standard input is dropped without a SIGPIPE ending the test program.
TEST(ChildProcess, InputThatTheProgramLeavesUnreadIsDropped) {
  ChildCommand command = Shell("head -c 10");
  command.input = std::string(kMebibyte, 'i');
  ChildProcess child(command);
  EXPECT_EQ(child.Finish(kPatience).exitCode, 0);
  EXPECT_EQ(child.TakeOut(), std::string(10, 'i'));
}

TEST(ChildProcess, EnvironmentIsInheritedWithChangesAndRemovals) {
  ::setenv("KELVARA_CHILD_KEPT", "kept", 1);
  ::setenv("KELVARA_CHILD_CHANGED", "before", 1);
  ::setenv("KELVARA_CHILD_REMOVED", "removed", 1);
  ChildCommand command("env");
  command.SetVariable("KELVARA_CHILD_CHANGED", "after");
  command.SetVariable("KELVARA_CHILD_ADDED", "a=b c");
  command.RemoveVariable("KELVARA_CHILD_REMOVED");
  command.RemoveVariable("KELVARA_CHILD_NEVER_SET");
  ChildProcess child(command);
  ASSERT_EQ(child.Finish(kPatience).exitCode, 0);
  std::vector<std::string> ours;
  std::istringstream lines(child.TakeOut());
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("KELVARA_CHILD_", 0) == 0) ours.push_back(line);
  std::sort(ours.begin(), ours.end());
  EXPECT_EQ(ours, (std::vector<std::string>{"KELVARA_CHILD_ADDED=a=b c", "KELVARA_CHILD_CHANGED=after",
                                            "KELVARA_CHILD_KEPT=kept"}));
  EXPECT_STREQ(std::getenv("KELVARA_CHILD_CHANGED"), "before") << "this process's own is left alone";
}

TEST(ChildProcess, StartsInTheWorkingFolderWithTheSoftLimits) {
  TempDir dir;
  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
  ChildCommand command = Shell("pwd -P; ulimit -n");
  command.workingFolder = dir.Sub("here");
  command.softLimits = {{RLIMIT_NOFILE, 77}};
  ChildProcess child(command);
  ASSERT_EQ(child.Finish(kPatience).exitCode, 0);
  EXPECT_EQ(child.TakeOut(), std::filesystem::canonical(dir.path() / "here").string() + "\n77\n");
  rlimit after{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &after), 0);
  EXPECT_EQ(after.rlim_cur, before.rlim_cur) << "this process's limit is back";
}

TEST(ChildProcess, AProgramThatCannotStartIsAnError) {
  try {
    ChildProcess child(ChildCommand{"/nonexistent/program"});
    ADD_FAILURE() << "started";
  } catch (const std::system_error& error) {
    EXPECT_EQ(error.code().value(), ENOENT) << error.what();
  }
}

// A signal once the program has said something: it reaches the program's own handler, even
// where the test program was started with SIGINT ignored (as a shell's background job is).
TEST(ChildProcess, SignalAfterTheProgramSaidSomething) {
  struct sigaction ignore {};
  struct sigaction before {};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(::sigaction(SIGINT, &ignore, &before), 0);
  ChildProcess child(Shell("trap 'echo caught >&2; exit 7' INT; echo ready >&2; while :; do sleep 0.05; done"));
  ::sigaction(SIGINT, &before, nullptr);
  ASSERT_TRUE(child.WaitForText(Stream::Err, "ready\n", kPatience)) << child.Unread(Stream::Err);
  EXPECT_TRUE(child.Unread(Stream::Out).empty());
  ASSERT_TRUE(child.Signal(SIGINT));
  const ChildEnd end = child.Finish(kPatience);
  EXPECT_EQ(end.exitCode, 7) << end;
  EXPECT_EQ(child.TakeErr(), "ready\ncaught\n");
  EXPECT_FALSE(child.Signal(SIGINT)) << "an ended child";

  ChildProcess sleeper(Shell("exec sleep 60"));
  ASSERT_TRUE(sleeper.Signal(SIGTERM));
  const ChildEnd ended = sleeper.Finish(kPatience);
  EXPECT_EQ(ended.signal, SIGTERM) << ended;
  EXPECT_FALSE(ended.timedOut);
}

// A child that goes on: waiting for text it never writes and for its end give up in time, and
// Finish kills and reaps it.
TEST(ChildProcess, WaitsGiveUpAndFinishKillsAChildThatGoesOn) {
  ChildProcess child(Shell("echo started; exec sleep 60"));
  EXPECT_FALSE(child.WaitForText(Stream::Out, "never", 200ms));
  EXPECT_EQ(child.Unread(Stream::Out), "started\n");
  EXPECT_FALSE(child.WaitForEnd(100ms));
  EXPECT_FALSE(child.End());
  const ChildEnd end = child.Finish(100ms);
  EXPECT_TRUE(end.timedOut);
  EXPECT_EQ(end.signal, SIGKILL);
  EXPECT_TRUE(Reaped(child.Pid()));

  ChildProcess quits(Shell("echo bye"));
  EXPECT_FALSE(quits.WaitForText(Stream::Out, "never", kPatience)) << "the end ends the wait";
  ASSERT_TRUE(quits.End());
  EXPECT_EQ(quits.End()->exitCode, 0);
  EXPECT_EQ(quits.TakeOut(), "bye\n");
}

TEST(ChildProcess, DestroyingAChildThatRunsKillsIt) {
  pid_t pid = 0;
  {
    ChildProcess child(Shell("exec sleep 60"));
    pid = child.Pid();
  }
  EXPECT_TRUE(Reaped(pid));
}

// Output that comes in bursts is read until the stream stays silent, then no more.
TEST(ChildProcess, ReadUntilQuietStopsAtTheFirstSilence) {
  ChildProcess child(Shell("echo one; sleep 0.1; echo two; exec sleep 60"));
  ASSERT_TRUE(child.WaitForText(Stream::Out, "one\n", kPatience));
  child.ReadUntilQuiet(Stream::Out, 3s);
  EXPECT_EQ(child.TakeOut(), "one\ntwo\n");
  EXPECT_FALSE(child.End()) << "still running";
}

}  // namespace
