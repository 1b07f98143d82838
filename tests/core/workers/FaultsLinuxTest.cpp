// A hardware fault outside every protected part gets the default action: the signal ends the
// process, as POSIX tells it.

#include <csignal>

#include <gtest/gtest.h>

#include "core/platform/Faults.h"
#include "core/platform/FaultRaisers.h"

namespace {

TEST(ProtectDeathTest, WithoutRecoveryPointTheDefaultActionEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  platform::InstallFaultHandlers();
  EXPECT_EXIT(faults::NullWrite(), ::testing::KilledBySignal(SIGSEGV), "");
  EXPECT_EXIT(faults::IntegerDivisionByZero(), ::testing::KilledBySignal(SIGFPE), "");
}

}  // namespace
