// What a run leaves for a fleet: the run set beside its earlier runs in the journal (--compare).
// The OCP output is validated against its schema by ocp-output.sh.

#include "ProgramFixture.h"

// Three earlier runs give each end record its tests' medians; the fourth run sets its median
// beside theirs, and a usage error keeps --ocp and --json from sharing standard output.
TEST_F(Kvstress, CompareSetsTheRunBesideItsEarlierRunsInTheJournal) {
  const std::vector<std::string> run = {"--quiet", "--duration", "1s", "--tests", "prime"};
  Start(Joined(run, {"--compare"}));
  ASSERT_EQ(Finish(), 0) << errors;
  EXPECT_NE(errors.find("kvstress: compare: prime: 0 earlier runs, too few to compare (3 needed)\n"),
            std::string::npos) << errors;
  for (int i = 0; i < 2; ++i) {
    Start(run);
    ASSERT_EQ(Finish(), 0) << errors;
  }
  for (const json& record : JournalRecords())
    if (record["type"] == "end") EXPECT_GT(record["tests"][0]["median"].get<double>(), 0) << record;

  errors.clear();
  Start(Joined(run, {"--compare"}));
  ASSERT_EQ(Finish(), 0) << errors;
  const std::string line = "kvstress: compare: prime ";
  const std::size_t at = errors.find(line);
  ASSERT_NE(at, std::string::npos) << errors;
  EXPECT_NE(errors.find(" its last 3 runs (median ", at), std::string::npos) << errors;
  EXPECT_LT(at, errors.find("PASSED: "));  // the verdict stays last

  Start({"--duration", "1s", "--json", "-", "--ocp", "-"});
  EXPECT_EQ(Finish(), 2);
  EXPECT_NE(errors.find("--ocp: and --json cannot both write to standard output"), std::string::npos) << errors;
}
