// The process helper of the program tests on Windows, driving a child program of its own.

#include "support/ChildProcess.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <gtest/gtest.h>

#include "support/TempDir.h"

using namespace std::chrono_literals;
using Stream = ChildProcess::Stream;

namespace {

constexpr auto kPatience = 60s;  // for what must happen: a loaded machine may be slow, never wrong
constexpr std::size_t kMebibyte = 1 << 20;

ChildCommand Child(std::vector<std::string> arguments) { return ChildCommand(CHILD_PROGRAM, std::move(arguments)); }

// Blanks, quotes and backslashes before a quote or at the end are what the command line's
// quoting must keep.
TEST(ChildProcess, ArgumentsReachTheProgramEachAsItIs) {
  ChildProcess child(Child({"args", "two words", "", "'quoted'", "say \"hi\"", "a\\b\\", "c:\\x y\\", "\\\"",
                            "%PATH%", "--x=1", "李四"}));
  EXPECT_EQ(child.Finish(kPatience).exitCode, 0);
  EXPECT_EQ(child.TakeOut(), "[two words]\n[]\n['quoted']\n[say \"hi\"]\n[a\\b\\]\n[c:\\x y\\]\n[\\\"]\n[%PATH%]\n"
                             "[--x=1]\n[李四]\n");
  EXPECT_EQ(child.TakeErr(), "");
}

TEST(ChildProcess, TellsTheExitStatus) {
  for (const int status : {0, 3, 255, 1000}) {
    ChildProcess child(Child({"exit", std::to_string(status)}));
    const ChildEnd end = child.Finish(kPatience);
    EXPECT_FALSE(end.timedOut);
    EXPECT_TRUE(end.Exited());
    EXPECT_EQ(end.exitCode, status) << end;
  }
}

// A child blocks once a pipe holds what nobody reads: reading one pipe to its end before the
// other (in either order), or writing all of standard input before reading, would never finish.
TEST(ChildProcess, AMebibyteOnEachPipeInEitherOrderAndThroughStandardInput) {
  for (const char* first : {"out", "err"}) {
    SCOPED_TRACE(first);
    ChildProcess child(Child({"flood", first, std::to_string(kMebibyte)}));
    ASSERT_EQ(child.Finish(kPatience).exitCode, 0);
    const std::string out = child.TakeOut();
    const std::string err = child.TakeErr();
    ASSERT_EQ(out.size(), kMebibyte);
    ASSERT_EQ(err.size(), kMebibyte);
    EXPECT_EQ(out.find_first_not_of("o\n"), std::string::npos);
    EXPECT_EQ(err.find_first_not_of("e\n"), std::string::npos);
  }

  ChildCommand echo = Child({"echo"});
  for (std::size_t i = 0; i < kMebibyte; ++i) echo.input.push_back(static_cast<char>(i * 7 + i / 4096));
  ChildProcess child(echo);
  ASSERT_EQ(child.Finish(kPatience).exitCode, 0);
  EXPECT_TRUE(child.TakeOut() == echo.input) << "the input came back changed";
}

TEST(ChildProcess, InputThatTheProgramLeavesUnreadIsDropped) {
  ChildCommand command = Child({"head", "10"});
  command.input = std::string(kMebibyte, 'i');
  ChildProcess child(command);
  EXPECT_EQ(child.Finish(kPatience).exitCode, 0);
  EXPECT_EQ(child.TakeOut(), std::string(10, 'i'));
}

// Windows compares the names of variables without case: a change to "kelvara_child_changed"
// replaces KELVARA_CHILD_CHANGED.
TEST(ChildProcess, EnvironmentIsInheritedWithChangesAndRemovals) {
  setenv("KELVARA_CHILD_KEPT", "kept", 1);
  setenv("KELVARA_CHILD_CHANGED", "before", 1);
  setenv("KELVARA_CHILD_REMOVED", "removed", 1);
  ChildCommand command = Child({"env", "KELVARA_CHILD_ADDED", "KELVARA_CHILD_CHANGED", "KELVARA_CHILD_KEPT",
                                "KELVARA_CHILD_REMOVED", "KELVARA_CHILD_NEVER_SET"});
  command.SetVariable("kelvara_child_changed", "after");
  command.SetVariable("KELVARA_CHILD_ADDED", "a=b c");
  command.RemoveVariable("KELVARA_CHILD_REMOVED");
  command.RemoveVariable("KELVARA_CHILD_NEVER_SET");
  ChildProcess child(command);
  ASSERT_EQ(child.Finish(kPatience).exitCode, 0);
  EXPECT_EQ(child.TakeOut(), "KELVARA_CHILD_ADDED=a=b c\nKELVARA_CHILD_CHANGED=after\nKELVARA_CHILD_KEPT=kept\n"
                             "KELVARA_CHILD_REMOVED\nKELVARA_CHILD_NEVER_SET\n");
  EXPECT_STREQ(std::getenv("KELVARA_CHILD_CHANGED"), "before") << "this process's own is left alone";
}

TEST(ChildProcess, StartsInTheWorkingFolder) {
  TempDir dir;
  ChildCommand command = Child({"cwd"});
  command.workingFolder = dir.Sub("here");
  ChildProcess child(command);
  ASSERT_EQ(child.Finish(kPatience).exitCode, 0);
  std::string shown = child.TakeOut();
  ASSERT_EQ(shown.back(), '\n') << shown;
  shown.pop_back();
  EXPECT_TRUE(std::filesystem::equivalent(shown, dir.path() / "here")) << shown;
}

TEST(ChildProcess, AProgramThatCannotStartIsAnError) {
  EXPECT_THROW(ChildProcess child(ChildCommand{"C:\\nonexistent\\program.exe"}), std::system_error);
}

// A child that goes on: waiting for text it never writes and for its end give up in time, and
// Finish kills it.
TEST(ChildProcess, WaitsGiveUpAndFinishKillsAChildThatGoesOn) {
  ChildProcess child(Child({"sleep", "started"}));
  EXPECT_FALSE(child.WaitForText(Stream::Out, "never", 500ms));
  EXPECT_EQ(child.Unread(Stream::Out), "started\n");
  EXPECT_FALSE(child.WaitForEnd(100ms));
  EXPECT_FALSE(child.End());
  const ChildEnd end = child.Finish(100ms);
  EXPECT_TRUE(end.timedOut);

  ChildProcess quits(Child({"args", "bye"}));
  EXPECT_FALSE(quits.WaitForText(Stream::Out, "never", kPatience)) << "the end ends the wait";
  ASSERT_TRUE(quits.End());
  EXPECT_EQ(quits.End()->exitCode, 0);
  EXPECT_EQ(quits.TakeOut(), "[bye]\n");
}

// Output that comes in bursts is read until the stream stays silent, then no more.
TEST(ChildProcess, ReadUntilQuietStopsAtTheFirstSilence) {
  ChildProcess child(Child({"sleep", "one", "two"}));
  ASSERT_TRUE(child.WaitForText(Stream::Out, "one\n", kPatience));
  child.ReadUntilQuiet(Stream::Out, 3s);
  EXPECT_EQ(child.TakeOut(), "one\ntwo\n");
  EXPECT_FALSE(child.End()) << "still running";
}

}  // namespace
