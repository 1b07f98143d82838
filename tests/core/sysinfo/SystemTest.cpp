#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/Locale.h"
#include "support/TempDir.h"
#include "core/sysinfo/CpuTable.h"
#include "core/sysinfo/SystemInfo.h"

namespace fs = std::filesystem;

namespace {

// A drive of each type, all but c holding a file, and the messages TSystem shows.
class Drives : public ::testing::Test {
 protected:
  void SetUp() override {
    (void)AimDrivesAt(dir_, "d=d:fixed;e=e:removable;f=f:cdrom;g=g:remote;h=h:ramdisk;i=i:unknown;j=j:fixed");
    for (const char* folder : {"d", "e", "f", "g", "h", "i"}) std::ofstream(dir_.Sub(folder) / "file.txt") << "x";
    fs::remove(dir_.Sub("j"));
    SetShowMessageHook([this](const std::string& message) { messages_.push_back(message); });
  }
  void TearDown() override { SetShowMessageHook(nullptr); }

  TempDir dir_;
  std::vector<std::string> messages_;
  TSystem system_;
};

TEST_F(Drives, DiskInDriveJudgesTheRootAndTellsWhyWhenAsked) {
  struct Case {
    char drive;
    bool expected;
    std::string message;
  };
  const std::vector<Case> cases = {
      {'d', true, ""},
      {'c', true, "Diskette im Laufwerk c ist leer !"},
      {'C', true, "Diskette im Laufwerk C ist leer !"},
      {'j', false, "Keine Diskette im Laufwerk j !"},
      {'k', false, "Keine Diskette im Laufwerk k !"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("drive ") + c.drive);
    messages_.clear();
    EXPECT_EQ(system_.diskindrive(c.drive, false), c.expected);
    EXPECT_TRUE(messages_.empty());
    EXPECT_EQ(system_.diskindrive(c.drive, true), c.expected);
    EXPECT_EQ(messages_, c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message});
  }
}

TEST_F(Drives, DiskTypNamesEachDriveTypeAndNothingWithoutMedium) {
  const std::vector<std::pair<char, std::string>> cases = {
      {'c', "Festplatte"}, {'d', "Festplatte"}, {'e', "Diskette"}, {'f', "CDROM"},
      {'g', "Netzlaufwerk"}, {'h', "RAMDisk"}, {'i', ""}, {'j', ""}, {'k', ""},
  };
  for (const auto& [drive, name] : cases) {
    SCOPED_TRACE(std::string("drive ") + drive);
    EXPECT_EQ(system_.disktyp(drive), name);
  }
  EXPECT_TRUE(messages_.empty());
}

TEST_F(Drives, VolumeQueriesNeedAMediumAndSpaceQueriesAValidDrive) {
  EXPECT_FALSE(system_.diskfilesystem('d').empty());
  EXPECT_GT(system_.disknamelength('d'), 0);
  EXPECT_EQ(system_.diskfilesystem('j'), "");
  EXPECT_EQ(system_.disknamelength('j'), 0);
  EXPECT_EQ(system_.diskserialnumber('j'), 0u);

  const std::int64_t total = system_.disktotalspace('d');
  EXPECT_GT(total, 0);
  EXPECT_EQ(system_.disktotalspace('D'), total);
  EXPECT_GE(system_.diskfreespace('d'), 0);
  EXPECT_LE(system_.diskfreespace('d'), total);
  EXPECT_EQ(system_.diskfreespace('k'), -1);
  EXPECT_EQ(system_.disktotalspace('k'), -1);
  EXPECT_TRUE(messages_.empty());
}

TEST_F(Drives, LetterCaseFollowsASCIIWhateverTheLocale) {
  // In Turkish, 'I' and 'i' are no pair: tolower('I') and toupper('i') give no ASCII letter.
  const ScopedCtypeLocale turkish("tr_TR", "UTF-8");
  if (!turkish.Active()) GTEST_SKIP() << "no Turkish locale and no localedef to make one";
  EXPECT_GT(system_.disktotalspace('i'), 0);
  EXPECT_GE(system_.diskfreespace('i'), 0);
  TCpuInfo cyrix;
  cyrix.VendorId = "CyrixInstead";
  cyrix.Family = 5;
  cyrix.Model = 2;
  EXPECT_EQ(DescribeCpu(cyrix).Vendor, "Cyrix");
}

TEST(TSystemFacts, ProcessorTypeNames) {
  const std::vector<std::pair<unsigned, std::string>> cases = {
      {386, "Intel 80386"}, {486, "Intel 80486"}, {586, "Intel Pentium"}, {860, "Intel 860"},
      {2000, "MIPS R2000"}, {3000, "MIPS R3000"}, {4000, "MIPS R4000"}, {21064, "ALPHA 21064"},
      {8664, "Processor nicht klassifiziert"}, {0, "Processor nicht klassifiziert"},
  };
  for (const auto& [type, name] : cases) EXPECT_EQ(ProcessorTypeName(type), name) << type;
}

TEST(TSystemFacts, SetComputernameRefusesNamesThatAreNoHostNames) {
  TSystem system;
  const std::string before = system.Computername();
  for (const std::string& name : std::vector<std::string>{"", "-rf", ".hidden", "two words", "semi;colon", std::string(64, 'a')}) {
    EXPECT_FALSE(system.setComputername(name)) << '"' << name << '"';
  }
  EXPECT_EQ(system.Computername(), before);
}

}  // namespace
