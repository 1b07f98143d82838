// The certificate format: scrambling, salt line, body, line splitting, the writer's file
// steps and the reader's verification, on real files in a temporary folder.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/certificates/Certificate.h"
#include "core/platform/Files.h"
#include "core/platform/Gbk.h"
#include "core/platform/Time.h"
#include "support/SameBytes.h"
#include "support/TempDir.h"

#include "CertificateSample.h"

namespace {

std::string WriteSample(const TempDir& dir, const Lines& body = SampleBody()) {
  const std::string path = (dir.path() / "sample.kvc").string();
  WriteCertificateFile(path, body);
  return path;
}

TEST(Scramble, KnownBytesOfTheStoredForm) {
  // stored = plain XOR key[i mod 11] XOR (i mod 256) XOR 12, here for a plain text of zeros.
  std::string bytes(600, '\0');
  ScrambleBytes(bytes, kCertificateKey);
  const struct {
    std::size_t at;
    unsigned char stored;
  } cases[] = {
      {0, 0x53 ^ 12},         // 'S'
      {10, 0x6C ^ 10 ^ 12},   // 'l', the eleventh key character, is the last one used
      {11, 0x53 ^ 11 ^ 12},   // the twelfth never takes part: position 11 starts over at 'S'
      {256, 0x74 ^ 0 ^ 12},   // 256 mod 11 = 3: 't', with the position term of byte 0
      {267, 0x74 ^ 11 ^ 12},  // 267 mod 11 = 3, position term 11
      {599, 0x6E ^ 87 ^ 12},  // 599 mod 11 = 5: 'n', position term 599 mod 256 = 87
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("byte " + std::to_string(c.at));
    EXPECT_EQ(static_cast<unsigned char>(bytes[c.at]), c.stored);
  }
}

TEST(Scramble, BytesTwoHundredFiftySixApartShareThePositionTerm) {
  // Where the key characters also agree (i and i + 256 * 11), so must the stored bytes.
  std::string bytes(256 * 11 + 20, 'q');
  ScrambleBytes(bytes, kCertificateKey);
  for (std::size_t i = 0; i < 20; ++i) EXPECT_EQ(bytes[i], bytes[i + 256 * 11]) << i;
  EXPECT_NE(bytes[0], bytes[256]);  // same position term, different key character
}

TEST(Scramble, TwiceRestoresTheBytesAndKeepsTheirSize) {
  std::string original(1000, '\0');
  for (std::size_t i = 0; i < original.size(); ++i) original[i] = static_cast<char>(i * 7 + 3);
  std::string bytes = original;
  ScrambleBytes(bytes, kCertificateKey);
  EXPECT_EQ(bytes.size(), original.size());
  EXPECT_FALSE(SameBytes(bytes, original));
  ScrambleBytes(bytes, kCertificateKey);
  EXPECT_TRUE(SameBytes(bytes, original));
}

TEST(SaltLine, DrawsBecomeBytesOneToTwoHundredFiftyFourWithoutLineBreaks) {
  const auto constant = [](std::uint32_t value) { return [value] { return value; }; };
  EXPECT_EQ(SaltLineFrom(constant(65)), std::string(200, 'B'));  // a repeated character
  EXPECT_EQ(SaltLineFrom(constant(0)), std::string(200, '\x01'));
  EXPECT_EQ(SaltLineFrom(constant(253)), std::string(200, '\xFE'));
  EXPECT_EQ(SaltLineFrom(constant(9)), "");   // every draw would be LF
  EXPECT_EQ(SaltLineFrom(constant(12)), "");  // every draw would be CR

  std::uint32_t next = 0;
  const std::string mixed = SaltLineFrom([&next] { return next++ % 254; });
  EXPECT_EQ(mixed.size(), 198u);  // 200 draws, of which the CR and the LF are left out
  EXPECT_EQ(mixed.find_first_of(std::string("\r\n\0", 3)), std::string::npos);
}

TEST(SaltLine, FromTheGeneratorStaysInRange) {
  const std::string salt = BuildSaltLine();
  EXPECT_LE(salt.size(), 200u);
  for (char c : salt) {
    const auto byte = static_cast<unsigned char>(c);
    EXPECT_TRUE(byte >= 1 && byte <= 254 && byte != 10 && byte != 13) << int(byte);
  }
}

TEST(Body, HasEveryLineOfTheFormatInOrder) {
  const Lines expected = {
      "Kelvara 6.0 [Basalt]",
      "",
      "If you see just a screenshot of this it cannot be trusted, but",
      "if you downloaded this certificate, then you can be sure that is",
      "not a fake. This Certificate is Digitally Signed and Encrypted.",
      "",
      "Test Results:",
      " Tested: 0 Days, 1 Hours, 2 Minutes, 3 Seconds",
      " Errors: 0",
      " Stability: Rock Solid",
      "",
      "System info",
      " User\xB4s name: " + kChineseNameGbk,
      " Organization: Acme",
      " CPU: Some CPU",
      " -CPU ID: Family: 6, Model: 8",
      " -CPU Vendor: GenuineIntel",
      " -CPU Speed: 2.4 GHz",
      " Motherboard: Board",
      " -Chipset: Chipset",
      " Cooling: Fan",
      " RAM: 2048 MB",
      " OS: Linux",
      "",
      "Comments: ",
      "First comment",
      "",
      platform::Utf8ToGbk("第三行"),
      "",
      "Creation time and date: 12:00:00, 12/12/26",
      "sssss",
  };
  EXPECT_EQ(SampleBody(), expected);
  EXPECT_EQ(kSystemInfoLabels[0].size(), 14u);
}

TEST(Body, AnEmptySaltLineStillEndsWithItsLineBreak) {
  const std::string text = JoinLines(SampleBody(""));
  const std::string ending = "12/12/26\r\n\r\n";
  ASSERT_GE(text.size(), ending.size());
  EXPECT_EQ(text.substr(text.size() - ending.size()), ending);
}

TEST(Display, DecodesGbkAndShowsTheNameLabelsAccent) {
  EXPECT_EQ(CertificateLineAsUtf8(" User\xB4s name: " + kChineseNameGbk), " User\u00B4s name: 张三");
  EXPECT_EQ(CertificateLineAsUtf8(" OS: " + kChineseNameGbk), " OS: 张三");
  EXPECT_EQ(CertificateLineAsUtf8("\xB4s"), platform::GbkToUtf8("\xB4s"));  // elsewhere a GBK pair
}

TEST(SystemInfo, NeedsExactlyElevenFields) {
  EXPECT_THROW(SystemInfoLines({"only", "two"}), std::invalid_argument);
}

TEST(Lines, SplitAtEveryKindOfBreakAndStopAtAZeroByte) {
  const struct {
    std::string text;
    Lines lines;
  } cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\rb\nc", {"a", "b", "c"}},
      {"a\r\n\r\n", {"a", ""}},
      {"\n", {""}},
      {"a\n\r", {"a", ""}},
      {"a\n\nb", {"a", "", "b"}},
      {std::string("a\r\nb\0c\r\nd", 9), {"a", "b"}},
      {std::string("\0a\r\n", 4), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.text));
    EXPECT_EQ(SplitCertificateLines(c.text), c.lines);
  }
}

TEST(WriteAndRead, AWrittenCertificateVerifiesWithItsGbkTextInPlace) {
  TempDir dir;
  const Lines body = SampleBody();
  const std::string path = WriteSample(dir, body);
  const std::string stored = platform::ReadWholeFile(path);

  // Stored scrambled: the plain text does not show.
  EXPECT_EQ(stored.find("Kelvara"), std::string::npos);
  std::string plain = stored;
  ScrambleBytes(plain, kCertificateKey);
  EXPECT_NE(plain.find(" User\xB4s name: " + kChineseNameGbk + "\r\n"), std::string::npos);

  const TCertificateReading reading = ReadCertificateFile(path);
  EXPECT_TRUE(reading.enoughLines);
  EXPECT_TRUE(reading.verified);
  EXPECT_EQ(reading.body, body);
  EXPECT_EQ(reading.storedDigests, CertificateDigestTexts(JoinLines(body)));
  EXPECT_EQ(reading.DisplayLines(), Lines(body.begin(), body.end() - 1));
  const std::array<std::string_view, 4> endings = {"=", "==", "==", "="};
  for (std::size_t i = 0; i < endings.size(); ++i)
    EXPECT_TRUE(reading.storedDigests[i].ends_with(endings[i])) << reading.storedDigests[i];
}

TEST(WriteAndRead, ReplacesAnExistingFile) {
  TempDir dir;
  const std::string path = (dir.path() / "sample.kvc").string();
  platform::WriteWholeFile(path, std::string(5000, 'x'));
  WriteCertificateFile(path, SampleBody());
  EXPECT_TRUE(ReadCertificateFile(path).verified);
}

TEST(WriteAndRead, UserTextWithLineBreaksOrZeroBytesStillVerifies) {
  TCertificateText text = SampleText();
  text.testedText = std::string("1 Hour\0s", 8);
  text.commentLines = {"two\r\nlines", "lone\rbreak", "trailing\n"};
  TempDir dir;
  const std::string path = WriteSample(dir, BuildCertificateBody(text, "Creation", "salt"));
  const TCertificateReading reading = ReadCertificateFile(path);
  EXPECT_TRUE(reading.verified);
  const Lines comments(reading.body.begin() + 25, reading.body.begin() + 31);
  EXPECT_EQ(comments, (Lines{"two", "lines", "lone", "break", "trailing", ""}));
  EXPECT_EQ(reading.body[7], " Tested: 1 Hour?s");
}

TEST(WriteAndRead, AnySingleChangedByteFailsVerification) {
  TempDir dir;
  const std::string stored = platform::ReadWholeFile(WriteSample(dir));
  ASSERT_TRUE(ReadCertificate(stored).verified);
  for (std::size_t at = 0; at < stored.size(); ++at) {
    for (const unsigned char flip : {0x01, 0x80, 0xFF}) {
      std::string changed = stored;
      changed[at] = static_cast<char>(changed[at] ^ flip);
      ASSERT_FALSE(ReadCertificate(changed).verified) << "byte " << at << " xor " << int(flip);
    }
    // A zero byte ends the text; only in place of the final CR LF does that lose nothing.
    if (at + 2 < stored.size()) {
      std::string cut = stored;
      ScrambleBytes(cut, kCertificateKey);
      cut[at] = '\0';
      ScrambleBytes(cut, kCertificateKey);
      ASSERT_FALSE(ReadCertificate(cut).verified) << "zero byte at " << at;
    }
  }
}

TEST(WriteAndRead, TruncatedShortAndEmptyFilesAreNotVerified) {
  TempDir dir;
  const std::string stored = platform::ReadWholeFile(WriteSample(dir));
  // Only the final CR LF may go: a last line needs no line break.
  for (std::size_t length = 0; length + 2 < stored.size(); ++length)
    ASSERT_FALSE(ReadCertificate(stored.substr(0, length)).verified) << length << " bytes";

  EXPECT_FALSE(ReadCertificate("").enoughLines);
  std::string nineLines = JoinLines(Lines(9, "line"));
  ScrambleBytes(nineLines, kCertificateKey);
  const TCertificateReading short9 = ReadCertificate(nineLines);
  EXPECT_FALSE(short9.enoughLines);
  EXPECT_FALSE(short9.verified);
  EXPECT_TRUE(short9.body.empty());

  std::string noise(4096, '\0');
  for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>(i * 131 + 17);
  EXPECT_FALSE(ReadCertificate(noise).verified);
}


// The creation line states when the certificate was written.
TEST(WriteAndRead, TheCreationLineHasTheTimeOfWriting) {
  setenv("LC_ALL", "C", 1);  // the same formats for the expected line and the written one
  TempDir dir;
  const std::string path = (dir.path() / "now.kvc").string();
  for (;;) {  // until the clock's second stays the same around the write
    const std::string before = CreationLine(platform::LocalNow());
    WriteCertificate(path, "1 Hours", std::vector<std::string>(kSystemInfoLabels.size(), "x"), {"comment"});
    const std::string after = CreationLine(platform::LocalNow());
    if (before != after) continue;
    const TCertificateReading reading = ReadCertificateFile(path);
    ASSERT_TRUE(reading.verified);
    ASSERT_GE(reading.body.size(), 2u);
    EXPECT_EQ(reading.body[reading.body.size() - 2], before);
    return;
  }
}

TEST(WriteAndRead, AnUnwritablePathThrowsNamingTheFile) {
  TempDir dir;
  const std::string path = (dir.path() / "missing-folder" / "c.kvc").string();
  try {
    WriteCertificateFile(path, SampleBody());
    FAIL() << "no error";
  } catch (const platform::FileError& error) {
    EXPECT_EQ(error.path(), path);
  }
  EXPECT_THROW(ReadCertificateFile(path), platform::FileError);
}

}  // namespace
