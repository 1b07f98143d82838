#pragma once
// The certificate file: its body, salt line, digest lines, the scrambling with the
// certificate key, the writer's file steps and the reader with its verification.
//
// Certificate text is GBK bytes held in std::string with explicit length. Nothing here needs
// a window.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The fixed key of the scrambling; only its first eleven characters take part.
inline constexpr std::string_view kCertificateKey = "Sextant7.dll";

// The algorithms of digest lines 1 to 4, in that order.
inline constexpr std::array<std::string_view, 4> kCertificateAlgorithms = {
    "Snefru-256", "Message Digest 5", "Sapphire II-320", "Secure Hash Algorithm 1"};

// The labels of the eleven system-information lines, as GBK bytes (the name label holds the
// single byte 0xB4).
extern const std::array<std::string_view, 11> kSystemInfoLabels;

// What the caller contributes to a certificate, all GBK bytes.
struct TCertificateText {
  std::string testedText;
  std::vector<std::string> systemInfoLines;
  std::vector<std::string> commentLines;
};

// ---- Text ----

// User text (UTF-8) as certificate bytes: GBK, "?" for what GBK cannot hold.
std::string CertificateUserText(std::string_view utf8);
// The eleven system-information lines: each label followed by its field (UTF-8 user text).
// Throws std::invalid_argument unless exactly eleven fields are given.
std::vector<std::string> SystemInfoLines(const std::vector<std::string>& utf8Fields);

// Up to 200 characters from draws of values below 254: value r gives the byte r + 1, except
// that 10 (LF) and 13 (CR) are left out.
std::string SaltLineFrom(const std::function<std::uint32_t()>& drawBelow254);
// The salt line from the process-wide generator, reseeded before every draw.
std::string BuildSaltLine();

// "Creation time and date: " + the user's long time + ", " + short date, as GBK bytes.
std::string CreationLine(double localDateTime);

// Every line of the body, from the product line to the salt line. A given line that holds a
// line break becomes several lines, and a zero byte becomes "?", so that the body reads back
// exactly as it was digested.
std::vector<std::string> BuildCertificateBody(const TCertificateText& text,
                                              const std::string& creationLine,
                                              const std::string& saltLine);

// A body line for display, as UTF-8: GBK decoded, except that the name label's byte 0xB4
// is shown as the acute accent it stands for rather than as the lead byte of a GBK pair.
std::string CertificateLineAsUtf8(std::string_view gbkLine);

// ---- Lines ----

// Each line followed by CR LF.
std::string JoinLines(const std::vector<std::string>& lines);
// Splits at CR LF, a lone CR or a lone LF; a final line break starts no further line and a
// zero byte ends the text.
std::vector<std::string> SplitCertificateLines(std::string_view text);

// ---- Scrambling ----

// The scrambling transform in place; applying it twice restores the bytes.
void ScrambleBytes(std::string& bytes, std::string_view key);
// Reads sourcePath, scrambles it and writes the whole result to destinationPath. Does nothing
// when the source does not exist or is the running program's own executable. Throws
// platform::FileError when the source cannot be read or the destination written.
void ScrambleFile(const std::string& sourcePath, const std::string& destinationPath,
                  std::string_view key);

// ---- Digests, writing and reading ----

// The four digest texts of bytes, in the order of kCertificateAlgorithms.
std::array<std::string, 4> CertificateDigestTexts(std::string_view bytes);

// The file steps of the writer: replaces path with the body, reads the body back, digests
// the file, writes digest lines and body, and scrambles the file in place. Throws
// platform::FileError naming the file when a step fails.
void WriteCertificateFile(const std::string& path, const std::vector<std::string>& body);

// The writer's steps once the file name is known: the body from UTF-8 texts (tested time, the
// eleven system-information fields, the comment lines), the creation line of now and a fresh
// salt line, then WriteCertificateFile. Throws platform::FileError naming the file.
void WriteCertificate(const std::string& path, const std::string& testedTextUtf8,
                      const std::vector<std::string>& systemInfoFieldsUtf8,
                      const std::vector<std::string>& commentLinesUtf8);

struct TCertificateReading {
  bool enoughLines = false;  // ten lines or more after unscrambling
  bool verified = false;     // all four stored digest texts match the body
  std::array<std::string, 4> storedDigests;
  std::vector<std::string> body;  // lines 5 to the last, salt line included

  // What the viewer shows of a verified certificate: the body without its salt line.
  std::vector<std::string> DisplayLines() const;
};

// Unscrambles stored bytes and verifies them.
TCertificateReading ReadCertificate(std::string_view storedBytes);
// Reads the file and verifies it; throws platform::FileError when it cannot be read.
TCertificateReading ReadCertificateFile(const std::string& path);
