// Running another program and a temporary file for it to read: its standard error and how it
// ended come back, whatever it ends with.

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <system_error>

#include <gtest/gtest.h>

#include "core/platform/Files.h"
#include "core/platform/Process.h"
#include "support/ScopedVariable.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

TEST(RunProgram, GivesItsStandardErrorAndHowItEnded) {
  const platform::ChildEnd exited =
      platform::RunProgram("/bin/sh", {"-c", "echo to the void; read line; echo \"$1 went wrong\" >&2; exit 3", "sh", "it"}, 60000);
  EXPECT_EQ(exited.errorOutput, "it went wrong\n") << "standard output is discarded, standard input is empty";
  EXPECT_EQ(exited.exitCode, 3);
  EXPECT_EQ(exited.signal, 0);

  const platform::ChildEnd killed = platform::RunProgram("/bin/sh", {"-c", "kill -9 $$"}, 60000);
  EXPECT_EQ(killed.signal, 9);
  EXPECT_EQ(killed.exitCode, -1);
}

// A program that does not end in its time is killed, and the wait ends with it.
TEST(RunProgram, AProgramPastItsTimeIsKilled) {
  const platform::ChildEnd end = platform::RunProgram("/bin/sh", {"-c", "echo started >&2; exec sleep 60"}, 300);
  EXPECT_TRUE(end.timedOut);
  EXPECT_EQ(end.signal, 9);
  EXPECT_EQ(end.errorOutput, "started\n");
}

// The start mark tells one process from another, and from none: the same for a process each
// time it is asked, another for another process, nothing for one that has ended.
TEST(ProcessStartMark, TellsAProcessFromAnotherAndFromNone) {
  const std::string self = platform::ProcessStartMark(platform::CurrentProcessId());
  EXPECT_FALSE(self.empty());
  EXPECT_EQ(platform::ProcessStartMark(platform::CurrentProcessId()), self);
  const std::string parent = platform::ProcessStartMark(int(getppid()));
  EXPECT_FALSE(parent.empty());
  EXPECT_NE(parent, self);
  const pid_t ended = fork();
  if (ended == 0) _exit(0);
  ASSERT_GT(ended, 0);
  ASSERT_EQ(waitpid(ended, nullptr, 0), ended);
  EXPECT_EQ(platform::ProcessStartMark(int(ended)), "");
  EXPECT_EQ(platform::ProcessStartMark(0), "");
}

TEST(RunProgram, AProgramThatCannotBeStartedThrowsWithItsPath) {
  TempDir dir;
  const std::string notAProgram = (dir.path() / "notes.txt").string();
  platform::WriteWholeFile(notAProgram, "text");
  EXPECT_FALSE(platform::ProgramFileRunnable(notAProgram));
  EXPECT_FALSE(platform::ProgramFileRunnable(dir.path().string())) << "a folder";
  EXPECT_TRUE(platform::ProgramFileRunnable("/bin/sh"));
  for (const std::string& path : {(dir.path() / "missing").string(), notAProgram}) {
    try {
      (void)platform::RunProgram(path, {}, 60000);
      ADD_FAILURE() << path << " ran";
    } catch (const std::system_error& error) {
      EXPECT_NE(std::string(error.what()).find(path), std::string::npos) << error.what();
      EXPECT_TRUE(error.code().value() == ENOENT || error.code().value() == EACCES) << error.what();
    }
  }
}

TEST(TemporaryFile, HoldsTheBytesForItsOwnerAloneInTmpdir) {
  TempDir dir;
  std::optional<ScopedVariable> temporaryFolder(std::in_place, "TMPDIR", dir.path().string());
  const std::string first = platform::CreateTemporaryFile("kvstress-", ".json", "{}\n");
  const std::string second = platform::CreateTemporaryFile("kvstress-", ".json", "[]\n");
  EXPECT_NE(first, second);
  EXPECT_EQ(fs::path(first).parent_path(), dir.path());
  EXPECT_EQ(fs::path(first).filename().string().rfind("kvstress-", 0), 0u);
  EXPECT_EQ(fs::path(first).extension(), ".json");
  EXPECT_EQ(ReadFileBytes(first), "{}\n");
  struct stat st {};
  ASSERT_EQ(::stat(first.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  temporaryFolder.emplace("TMPDIR", (dir.path() / "missing").string());
  EXPECT_THROW((void)platform::CreateTemporaryFile("kvstress-", ".json", "{}"), platform::FileError);
}

}  // namespace
