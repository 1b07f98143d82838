// The kvcert tool, run as a separate program on real files.

#include <gtest/gtest.h>

#include <QProcess>
#include <QStringList>

#include "certificates/Certificate.h"
#include "platform/Files.h"
#include "support/TempDir.h"

namespace {

struct ToolRun {
  int exitCode;
  std::string out;
  std::string err;
};

ToolRun Kvcert(const QStringList& arguments) {
  QProcess process;
  process.start(QStringLiteral(KVCERT_PATH), arguments);
  EXPECT_TRUE(process.waitForFinished(30000));
  EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
  return {process.exitCode(), process.readAllStandardOutput().toStdString(),
          process.readAllStandardError().toStdString()};
}

class KvcertTest : public ::testing::Test {
 protected:
  std::string Certificate(const std::string& salt = "salt") {
    TCertificateText text;
    text.testedText = "1 Hours";
    text.systemInfoLines = SystemInfoLines({"李四", "", "", "", "", "", "", "", "", "", "Linux"});
    text.commentLines = {"None"};
    body_ = BuildCertificateBody(text, "Creation time and date: now", salt);
    const std::string path = (dir_.path() / "c.kvc").string();
    WriteCertificateFile(path, body_);
    return path;
  }

  std::string File(const std::string& name, const std::string& bytes) {
    const std::string path = (dir_.path() / name).string();
    platform::WriteWholeFile(path, bytes);
    return path;
  }

  TempDir dir_;
  std::vector<std::string> body_;
};

TEST_F(KvcertTest, VerifyPrintsTheCertificateTextAsUtf8WithoutTheSaltLine) {
  const ToolRun run = Kvcert({"verify", QString::fromStdString(Certificate("SALTLINE"))});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  std::string expected;
  for (std::size_t i = 0; i + 1 < body_.size(); ++i) expected += CertificateLineAsUtf8(body_[i]) + "\n";
  EXPECT_EQ(run.out, expected);
  EXPECT_NE(run.out.find("\n User\u00B4s name: 李四\n"), std::string::npos);
  EXPECT_EQ(run.out.find("SALTLINE"), std::string::npos);
}

TEST_F(KvcertTest, VerifyCallsAChangedCertificateFake) {
  const std::string path = Certificate();
  std::string stored = platform::ReadWholeFile(path);
  stored[stored.size() / 2] ^= 0x20;
  platform::WriteWholeFile(path, stored);
  const ToolRun run = Kvcert({"verify", QString::fromStdString(path)});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, "This Certificate is FAKE!!\n");
}

TEST_F(KvcertTest, VerifyGivesTwoWithAReasonForUnusableFiles) {
  std::string short3 = JoinLines({"a", "b", "c"});
  ScrambleBytes(short3, kCertificateKey);
  const struct {
    std::string path;
    std::string reason;
  } cases[] = {
      {(dir_.path() / "absent.kvc").string(), "No such file"},
      {File("short.kvc", short3), "fewer than 10 lines"},
      {File("empty.kvc", ""), "fewer than 10 lines"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const ToolRun run = Kvcert({"verify", QString::fromStdString(c.path)});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.out.empty());
    EXPECT_NE(run.err.find(c.path), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
  }
}

TEST_F(KvcertTest, DigestPrintsTheFourTextsInCertificateOrder) {
  const std::string content = "The quick brown fox";
  const ToolRun run = Kvcert({"digest", QString::fromStdString(File("data.txt", content))});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  std::string expected;
  for (const std::string& text : CertificateDigestTexts(content)) expected += text + "\n";
  EXPECT_EQ(run.out, expected);
}

TEST_F(KvcertTest, HelpPrintsTheUsageOnStandardOutput) {
  for (const QString& option : {QStringLiteral("--help"), QStringLiteral("-h")}) {
    const ToolRun run = Kvcert({option});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.out.find("usage: kvcert verify FILE"), std::string::npos) << run.out;
    EXPECT_TRUE(run.err.empty()) << run.err;
  }
}

TEST_F(KvcertTest, WrongUsageGivesTwo) {
  for (const QStringList& arguments :
       {QStringList{}, QStringList{"verify"}, QStringList{"--helpme"}, QStringList{"check", "x"},
        QStringList{"digest", "a", "b"}}) {
    const ToolRun run = Kvcert(arguments);
    EXPECT_EQ(run.exitCode, 2) << arguments.join(' ').toStdString();
    EXPECT_NE(run.err.find("usage"), std::string::npos);
  }
}

}  // namespace
