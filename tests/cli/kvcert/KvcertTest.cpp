// The kvcert tool, run as a separate program on real files.

#include <algorithm>
#include <array>
#include <chrono>

#include "KvcertFixture.h"

using namespace std::chrono_literals;

namespace {

TEST_F(KvcertTest, VerifyPrintsTheCertificateTextAsUtf8WithoutTheSaltLine) {
  const std::string path = Certificate("SALTLINE");
  const ToolRun run = Kvcert({"verify", path});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "kvcert: " + path + ": genuine: all four digests match\n");
  std::string expected;
  for (std::size_t i = 0; i + 1 < body_.size(); ++i) expected += CertificateLineAsUtf8(body_[i]) + "\n";
  EXPECT_EQ(run.out, expected);
  EXPECT_NE(run.out.find("\n User\u00B4s name: 李四\n"), std::string::npos);
  EXPECT_EQ(run.out.find("SALTLINE"), std::string::npos);
}

// "-" reads the certificate from standard input, as digest does.
TEST_F(KvcertTest, VerifyReadsStandardInput) {
  const std::string stored = platform::ReadWholeFile(Certificate());
  const ToolRun genuine = Kvcert({"verify", "-"}, stored);
  EXPECT_EQ(genuine.exitCode, 0) << genuine.err;
  EXPECT_EQ(genuine.err, "kvcert: -: genuine: all four digests match\n");
  EXPECT_NE(genuine.out.find(" User\u00B4s name: 李四"), std::string::npos) << genuine.out;
  std::string changed = stored;
  changed[changed.size() / 2] ^= 0x20;
  EXPECT_EQ(Kvcert({"verify", "-"}, changed).exitCode, 1);
  const ToolRun huge = Kvcert({"verify", "-"}, std::string(kLargestCertificate + 1, '\n'));
  EXPECT_EQ(huge.exitCode, 2);
  EXPECT_NE(huge.err.find("unusable: larger than"), std::string::npos) << huge.err;
}

TEST_F(KvcertTest, VerifyCallsAChangedCertificateFake) {
  const std::string path = Certificate();
  std::string stored = platform::ReadWholeFile(path);
  stored[stored.size() / 2] ^= 0x20;
  platform::WriteWholeFile(path, stored);
  const ToolRun run = Kvcert({"verify", path});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, "This Certificate is FAKE!!\n");
  EXPECT_EQ(run.err, "kvcert: " + path + ": FAKE: its digests do not match its text\n");
}

// Windows file names cannot hold control characters: there the name's escape is not tried.
#ifdef _WIN32
constexpr const char* EvilName = "evil.kvc";
#else
constexpr const char* EvilName = "evil\x1B[1A.kvc";
#endif

// Anyone can make a genuine certificate, and its text could drive the terminal: retitle it,
// erase kvcert's own lines. Every control character but TAB is shown as an escape, in the
// text and in the file's name.
TEST_F(KvcertTest, ControlCharactersAreShownAsEscapes) {
  const std::string path = Certificate(
      "salt", {"\x1B]0;owned\x07", "\x1B[2Kgone", "tab\there", "bs\x08 del\x7F"}, EvilName);
  const ToolRun run = Kvcert({"verify", path});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  for (const char* shown : {"\n\\x1B]0;owned\\x07\n", "\n\\x1B[2Kgone\n", "\ntab\there\n",
                            "\nbs\\x08 del\\x7F\n"})
    EXPECT_NE(run.out.find(shown), std::string::npos) << shown;
#ifndef _WIN32
  EXPECT_NE(run.err.find("evil\\x1B[1A.kvc"), std::string::npos) << run.err;
#endif
  for (const std::string& output : {run.out, run.err})
    for (const char c : output)
      EXPECT_TRUE(static_cast<unsigned char>(c) >= 0x20 || c == '\n' || c == '\t') << int(c);
}

TEST_F(KvcertTest, VerifyGivesTwoWithAReasonForUnusableFiles) {
  std::string short3 = JoinLines({"a", "b", "c"});
  ScrambleBytes(short3, kCertificateKey);
  const struct {
    std::string path;
    std::string reason;
  } cases[] = {
      {(dir_.path() / "absent.kvc").string(), "No such file"},
      {File("short.kvc", short3), "not a certificate"},
      {File("empty.kvc", ""), "not a certificate"},
      {File("README.md", [] {
         std::string text;
         for (int line = 0; line < 465; ++line) text += "Kelvara loads the processor and the drives.\n";
         return text;
       }()),
       "not a certificate"},  // any other text
      {File("huge.kvc", std::string(kLargestCertificate + 1, '\n')), "larger than"},
  };
  for (const auto& c : cases) ExpectUnusable(c.path, c.reason);
}

// One pass over the bytes, from a file or from standard input, in pieces: the texts are those
// of the whole content.
TEST_F(KvcertTest, DigestPrintsTheFourTextsInCertificateOrder) {
  std::string large(300000, '\0');
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 131 + i / 7);
  for (const std::string& content : {std::string("The quick brown fox"), large}) {
    const std::array<std::string, 4> texts = CertificateDigestTexts(content);
    const std::string named = "Snefru-256: " + texts[0] + "\nMD5: " + texts[1] + "\nSapphire II-320: " + texts[2] +
                              "\nSHA-1: " + texts[3] + "\n";
    const std::string raw = texts[0] + "\n" + texts[1] + "\n" + texts[2] + "\n" + texts[3] + "\n";
    for (const bool fromInput : {false, true}) {
      SCOPED_TRACE(std::to_string(content.size()) + (fromInput ? " bytes on standard input" : " bytes in a file"));
      const std::string file = fromInput ? "-" : File("data", content);
      const ToolRun run = Kvcert({"digest", file}, fromInput ? content : std::string());
      EXPECT_EQ(run.exitCode, 0) << run.err;
      EXPECT_EQ(run.out, named);
      const ToolRun bare = Kvcert({"digest", "--raw", file}, fromInput ? content : std::string());
      EXPECT_EQ(bare.exitCode, 0) << bare.err;
      EXPECT_EQ(bare.out, raw);
    }
  }
  const ToolRun folder = Kvcert({"digest", dir_.path().string()});
  EXPECT_EQ(folder.exitCode, 2);
  EXPECT_NE(folder.err.find("Is a directory"), std::string::npos) << folder.err;
}

TEST_F(KvcertTest, HelpListsTheCommandsAndTheExitCodesOnStandardOutput) {
  for (const std::string option : {"--help", "-h"}) {
    const ToolRun run = Kvcert({option});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "");
    for (const char* part :
         {"Usage: kvcert", "verify", "digest", "Exit codes", "\n  0  ", "\n  1  ", "\n  2  "})
      EXPECT_NE(run.out.find(part), std::string::npos) << part << " after " << option;
  }
}

TEST_F(KvcertTest, VersionNamesTheLicence) {
  const ToolRun run = Kvcert({"--version"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out.rfind("kvcert ", 0), 0u) << run.out;
  EXPECT_NE(run.out.find("\nCopyright (c) 2026 the Kelvara developers\nMIT licence"), std::string::npos) << run.out;
}

TEST_F(KvcertTest, WrongUsageGivesTwo) {
  for (const Arguments& arguments :
       {Arguments{}, Arguments{"verify"}, Arguments{"--helpme"}, Arguments{"check", "x"},
        Arguments{"digest", "a", "b"}}) {
    const ToolRun run = Kvcert(arguments);
    EXPECT_EQ(run.exitCode, 2) << testing::PrintToString(arguments);
    EXPECT_NE(run.err.find("usage"), std::string::npos);
  }
}

}  // namespace
