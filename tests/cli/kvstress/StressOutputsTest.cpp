// What kvstress decides at the end of a run: whether --certificate is earned follows the run
// controller's own decision, and a run it refuses says why.

#include "cli/kvstress/StressOutputs.h"
#include "CommandLine.h"

#include <gtest/gtest.h>

namespace {

RunSnapshot Allowing(bool allowed) {
  RunSnapshot snapshot;
  snapshot.certificateAllowed = allowed;
  snapshot.testedTime = allowed ? "1 分" : "";
  return snapshot;
}

// A clock that jumped in the run's last seconds leaves the watchdog counting anomalies without a
// fault yet: the result is stable, but the controller allows no certificate, and neither does
// kvstress.
TEST(KvstressCertificate, EarnedOnlyWhenTheControllerAllowsIt) {
  const StressPlan six = PlanOf(Options({"--duration", "1h", "--certificate", "a.kvc"}));
  const StressPlan prime = PlanOf(Options({"--duration", "1h", "--tests", "prime"}));
  const StressPlan heat = PlanOf(Options({"--duration", "1h", "--mode", "heat"}));
  const struct {
    const StressPlan& plan;
    StressResult result;
    bool allowed;
    bool earned;
    const char* why;
  } cases[] = {
      {six, StressResult::Stable, true, true, nullptr},
      {six, StressResult::Stable, false, false, "the clock jumped during the run"},
      {six, StressResult::Fault, false, false, "the run faulted"},
      {six, StressResult::TimingError, false, false, "the run had a timing error"},
      {six, StressResult::EnvironmentError, false, false, "an error of the environment stopped the run"},
      {six, StressResult::Interrupted, true, false, "the run was interrupted before its duration"},
      {prime, StressResult::Stable, true, false, nullptr},
      {heat, StressResult::Stable, true, false, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(ResultName(c.result)) + (c.allowed ? ", allowed" : ", refused") + ", " +
                 std::to_string(c.plan.tests.size()) + " tests");
    EXPECT_EQ(CertificateEarned(c.plan, c.result, Allowing(c.allowed)), c.earned);
    if (c.why) EXPECT_STREQ(NoCertificateReason(c.result), c.why);
  }
}

}  // namespace
