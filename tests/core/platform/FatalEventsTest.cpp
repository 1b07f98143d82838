// Windows: the words a fatal event leaves, each in a child process (gtest starts this program
// again for each): the line of a fault outside a recovery point with the exception's status, and
// the worker's fault block of an abort inside its run with the status of an abort.

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdlib>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "core/platform/FaultRaisers.h"
#include "core/platform/Faults.h"
#include "support/TempDir.h"

namespace {

class FatalEventDeathTest : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }

  // Registers last words into the journal; the child registers them too as it runs the test
  // again, into the same file: the first run names it in the environment that the child inherits.
  void RegisterLastWords() {
    if (const char* inherited = std::getenv(kJournalVariable)) journal = inherited;
    else ::_putenv_s(kJournalVariable, journal.string().c_str());
    const int fd = ::_wopen(journal.c_str(), _O_WRONLY | _O_CREAT | _O_APPEND | _O_BINARY, _S_IREAD | _S_IWRITE);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(platform::SetLastWords(fd, "{\"end\":\"", "\"}\n"));
  }
  std::string Journal() const { return ReadFileBytes(journal); }
  void TearDown() override { ::_putenv_s(kJournalVariable, ""); }

  static constexpr const char* kJournalVariable = "KELVARA_TEST_JOURNAL";

  TempDir dir;
  std::filesystem::path journal = dir.path() / "journal";
};

TEST_F(FatalEventDeathTest, AFaultOnTheMainThreadWritesOneLineAndTheLastWords) {
  RegisterLastWords();
  EXPECT_EXIT(faults::NullWrite(), ::testing::ExitedWithCode(static_cast<int>(EXCEPTION_ACCESS_VIOLATION)),
              "fatal signal SIGSEGV \\(Segmentation fault\\) on thread \\d+ \\(\\w+\\), the main thread");
  EXPECT_EQ(Journal(), "{\"end\":\"SIGSEGV\"}\n");
}

TEST_F(FatalEventDeathTest, AnAbortInsideAWorkersRunWritesItsFaultBlockAndEnds) {
  RegisterLastWords();
  EXPECT_EXIT(std::thread([] {
                platform::AlternateSignalStack stack;
                platform::SetThreadModule("TCache");
                try {
                  platform::Protect([] { std::abort(); });
                } catch (...) {
                }
                std::_Exit(0);  // not reached: the abort is never a fault that a run survives
              }).join(),
              ::testing::ExitedWithCode(3),
              "\nError message recieved from module TCache\r?\n"
              " Error: Aborted \\(SIGABRT\\)\r?\n"
              " Fatal: Yes\r?\n"
              "End of Message.\r?\n"
              "Testing Stopped, your system is unstable.\r?\n$");
  EXPECT_EQ(Journal(), "{\"end\":\"SIGABRT\"}\n");
}

// An exception that nothing catches still ends the process through the C++ run-time (its message,
// then abort): the filter for faults leaves the run-time's own exceptions to it.
TEST_F(FatalEventDeathTest, AnUncaughtExceptionIsTheRunTimesTerminate) {
  EXPECT_EXIT(std::thread([] { throw 42; }).join(), ::testing::ExitedWithCode(3),
              "terminate called after throwing an instance of 'int'\\s+\\w+: fatal signal SIGABRT \\(Aborted\\)");
}

}  // namespace
