// The certificate kvstress writes.

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "core/certificates/Certificate.h"
#include "cli/kvstress/StressCertificate.h"
#include "core/platform/Files.h"
#include "core/platform/SystemFacts.h"
#include "support/TempDir.h"

namespace {

TEST(KvstressCertificate, FieldsAreDetectedOverriddenOrUnknown) {
  const CertificateFields fields =
      CertificateFieldsFor({{"organisation", "Acme"}, {"cooling", "water"}, {"comment", "one"}, {"comment", "two"}});
  ASSERT_EQ(fields.systemInfo.size(), 11u);
  EXPECT_EQ(fields.systemInfo[1], "Acme");
  EXPECT_EQ(fields.systemInfo[3].rfind("Family: ", 0), 0u);  // detected, as in the dialog
  EXPECT_EQ(fields.systemInfo[6], "Unknown");                // motherboard: the test's sysfs has none
  EXPECT_EQ(fields.systemInfo[8], "water");
  EXPECT_EQ(fields.systemInfo[10], platform::OperatingSystemName());
  EXPECT_EQ(fields.comments, (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(CertificateFieldsFor({}).comments, std::vector<std::string>{"None"});
}

// The motherboard comes from the firmware's table in sysfs, which Linux alone has (the Windows
// build leaves the case out).
#ifndef _WIN32
// The motherboard is proposed from the firmware's tables (a placeholder there counts as
// nothing), and --field wins over it and over the operating system.
TEST(KvstressCertificate, MotherboardAndOperatingSystemAreDetectedUnlessGiven) {
  const std::filesystem::path dmi = std::filesystem::path(std::getenv("KELVARA_SYSFS")) / "class" / "dmi" / "id";
  std::filesystem::create_directories(dmi);
  std::ofstream(dmi / "board_vendor") << "To be filled by O.E.M.\n";
  std::ofstream(dmi / "board_name") << " X570 AORUS ELITE\n";
  EXPECT_EQ(CertificateFieldsFor({}).systemInfo[6], "X570 AORUS ELITE");
  std::ofstream(dmi / "board_vendor") << "Gigabyte Technology Co., Ltd.\n";
  EXPECT_EQ(CertificateFieldsFor({}).systemInfo[6], "Gigabyte Technology Co., Ltd. X570 AORUS ELITE");
  const CertificateFields given = CertificateFieldsFor({{"motherboard", "B550"}, {"os", "Plan 9"}});
  EXPECT_EQ(given.systemInfo[6], "B550");
  EXPECT_EQ(given.systemInfo[10], "Plan 9");
}
#endif

TEST(KvstressCertificate, WrittenCertificateVerifiesAndStatesTheTestedTime) {
  TempDir dir;
  const std::string path = (dir.path() / "run.kvc").string();
  WriteStressCertificate(path, "1 时, 2 分", {{"name", "Ann"}, {"comment", "burn-in"}});
  const TCertificateReading reading = ReadCertificateFile(path);
  ASSERT_TRUE(reading.verified);
  std::vector<std::string> lines;
  for (const std::string& line : reading.DisplayLines()) lines.push_back(CertificateLineAsUtf8(line));
  const auto holds = [&lines](const std::string& text) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
  };
  EXPECT_TRUE(holds("1 时, 2 分"));
  EXPECT_TRUE(holds("Ann"));
  EXPECT_TRUE(holds("burn-in"));
  EXPECT_TRUE(holds("Unknown"));
  EXPECT_THROW(WriteStressCertificate((dir.path() / "no" / "x.kvc").string(), "1 秒", {}), platform::FileError);
}

}  // namespace
