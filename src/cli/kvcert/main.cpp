// kvcert: checks certificates and prints digest texts from the command line, with the same
// reader and digests as the program. Results go to standard output, the verdict and errors to
// standard error; `kvcert --help` lists the commands and the exit codes.

#include <array>
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include <CLI/CLI.hpp>

#include "core/certificates/Certificate.h"
#include "core/platform/Console.h"
#include "core/platform/Files.h"
#include "core/sysinfo/Licence.h"

namespace {

constexpr int kVerified = 0;
constexpr int kFake = 1;
constexpr int kUnusable = 2;

constexpr const char* kUsage =
    "usage: kvcert verify FILE|-\n"
    "       kvcert digest [--raw] FILE|-\n"
    "       kvcert --help | --version\n";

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

// The certificate on standard input, refused past kLargestCertificate as a file is.
TCertificateReading ReadCertificateInput() {
  std::string bytes;
  platform::ReadStandardInputInPieces([&bytes](std::string_view piece) {
    if (bytes.size() + piece.size() > kLargestCertificate)
      throw platform::FileError("Cannot read", "-", "larger than " + std::to_string(kLargestCertificate) + " bytes");
    bytes += piece;
  });
  return ReadCertificate(bytes);
}

int Verify(const std::string& path) {
  TCertificateReading reading;
  try {
    reading = path == "-" ? ReadCertificateInput() : ReadCertificateFile(path);
  } catch (const platform::FileError& error) {
    Verdict(path, "unusable: " + error.reason());
    return kUnusable;
  }
  if (!reading.enoughLines) {
    Verdict(path, "unusable: not a certificate");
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
// file of any size takes constant memory: "MD5: ..." for each, or the bare texts when raw.
int Digest(const std::string& path, bool raw) {
  TCertificateDigests digests;
  const auto update = [&](std::string_view piece) { digests.Update(piece); };
  if (path == "-")
    platform::ReadStandardInputInPieces(update);
  else
    platform::ReadFileInPieces(path, update);
  const std::array<std::string, 4> texts = digests.Texts();
  for (std::size_t i = 0; i < texts.size(); ++i)
    std::cout << (raw ? "" : std::string(kCertificateDigestNames[i]) + ": ") << texts[i] << '\n';
  return kVerified;
}

int Run(int argc, const char* const* argv) {
  CLI::App app("Verifies Kelvara stability certificates and prints their digests.", "kvcert");
  app.footer(kExitCodes);
  app.require_subcommand(0, 1);
  bool version = false, raw = false;
  app.add_flag("--version", version, "print the version and the licence, and exit");
  std::string path;
  CLI::App* verify = app.add_subcommand(
      "verify", "Print the text of a genuine certificate, or \"This Certificate is FAKE!!\"");
  verify->add_option("FILE", path, "the certificate file, or - for standard input")->required();
  CLI::App* digest = app.add_subcommand(
      "digest", "Print the four certificate digests of a file, in the certificate's order, each after its name");
  digest->add_option("FILE", path, "the file, or - for standard input")->required();
  digest->add_flag("--raw", raw, "the four digest texts alone, one a line");
  try {
    app.parse(argc, argv);
    if (!version && app.get_subcommands().empty()) throw CLI::RequiredError("A subcommand");
  } catch (const CLI::CallForHelp& help) {
    return app.exit(help, std::cout, std::cerr);
  } catch (const CLI::ParseError& error) {
    std::cerr << "kvcert: " << error.what() << '\n' << kUsage;
    return kUnusable;
  }
  if (version) {
    std::cout << VersionText("kvcert", KELVARA_VERSION);
    return kVerified;
  }
  return verify->parsed() ? Verify(path) : Digest(path, raw);
}

}  // namespace

int main(int argc, char** argv) {
  // Whatever goes wrong ends in exit code 2 with a message, never in an abort.
  try {
    const std::vector<std::string> arguments = platform::Utf8Arguments(argc, argv);
    std::vector<const char*> pointers;
    for (const std::string& argument : arguments) pointers.push_back(argument.c_str());
    return Run(int(pointers.size()), pointers.data());
  } catch (const std::exception& error) {
    std::cerr << "kvcert: " << error.what() << '\n';
  } catch (...) {
    std::cerr << "kvcert: unexpected error\n";
  }
  return kUnusable;
}
