// kvcert: checks certificates and prints digest texts from the command line, with the same
// reader and digests as the program. Results go to standard output, the verdict and errors to
// standard error; `kvcert --help` lists the commands and the exit codes.

#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>

#include <CLI/CLI.hpp>

#include "certificates/Certificate.h"
#include "platform/Files.h"

namespace {

constexpr int kVerified = 0;
constexpr int kFake = 1;
constexpr int kUnusable = 2;

constexpr const char* kUsage =
    "usage: kvcert verify FILE\n"
    "       kvcert digest FILE|-\n"
    "       kvcert --help\n";

constexpr const char* kExitCodes =
    "Exit codes:\n"
    "  0  verify: the certificate is genuine; digest: the digests are printed\n"
    "  1  verify: the certificate is fake (its digests do not match its text)\n"
    "  2  the file cannot be read or is no certificate, or the command line is wrong\n";

// Text with every control character but TAB shown as a visible escape (ESC as \x1B), so that
// a certificate or a file name cannot drive the terminal: retitle it, move the cursor or
// erase lines.
std::string Visible(std::string_view text) {
  std::string shown;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && c != '\t') || byte == 0x7F) {
      char escape[5];
      (void)std::snprintf(escape, sizeof escape, "\\x%02X", byte);
      shown += escape;
    } else {
      shown += c;
    }
  }
  return shown;
}

void Verdict(const std::string& path, const std::string& verdict) {
  std::cerr << "kvcert: " << Visible(path) << ": " << verdict << '\n';
}

int Verify(const std::string& path) {
  TCertificateReading reading;
  try {
    reading = ReadCertificateFile(path);
  } catch (const platform::FileError& error) {
    Verdict(path, "unusable: " + error.reason());
    return kUnusable;
  }
  if (!reading.enoughLines) {
    Verdict(path, "unusable: not a certificate (fewer than 10 lines)");
    return kUnusable;
  }
  if (!reading.verified) {
    std::cout << "This Certificate is FAKE!!\n";
    Verdict(path, "FAKE: its digests do not match its text");
    return kFake;
  }
  for (const std::string& line : reading.DisplayLines())
    std::cout << Visible(CertificateLineAsUtf8(line)) << '\n';
  Verdict(path, "genuine: all four digests match");
  return kVerified;
}

// The four digests in one pass over the file, so that standard input and pipes work and a
// file of any size takes constant memory.
int Digest(const std::string& path) {
  TCertificateDigests digests;
  const auto update = [&](std::string_view piece) { digests.Update(piece); };
  if (path == "-")
    platform::ReadStandardInputInPieces(update);
  else
    platform::ReadFileInPieces(path, update);
  for (const std::string& text : digests.Texts()) std::cout << text << '\n';
  return kVerified;
}

int Run(int argc, char** argv) {
  CLI::App app("Verifies Kelvara stability certificates and prints their digests.", "kvcert");
  app.footer(kExitCodes);
  app.require_subcommand(1);
  std::string path;
  CLI::App* verify = app.add_subcommand(
      "verify", "Print the text of a genuine certificate, or \"This Certificate is FAKE!!\"");
  verify->add_option("FILE", path, "the certificate file")->required();
  CLI::App* digest = app.add_subcommand(
      "digest", "Print the four certificate digests of a file, in the certificate's order");
  digest->add_option("FILE", path, "the file, or - for standard input")->required();
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& help) {
    return app.exit(help, std::cout, std::cerr);
  } catch (const CLI::ParseError& error) {
    std::cerr << "kvcert: " << error.what() << '\n' << kUsage;
    return kUnusable;
  }
  return verify->parsed() ? Verify(path) : Digest(path);
}

}  // namespace

int main(int argc, char** argv) {
  // Whatever goes wrong ends in exit code 2 with a message, never in an abort.
  try {
    return Run(argc, argv);
  } catch (const std::exception& error) {
    std::cerr << "kvcert: " << error.what() << '\n';
  } catch (...) {
    std::cerr << "kvcert: unexpected error\n";
  }
  return kUnusable;
}
