// kvcert: checks certificates and prints digest texts from the command line, with the same
// reader and digests as the program.
//
//   kvcert verify FILE   the verified text (UTF-8) and exit 0, or "This Certificate is FAKE!!"
//                        and exit 1; exit 2 when FILE cannot be read or is no certificate
//   kvcert digest FILE   the four digest texts of FILE's bytes, in the certificate's order
//   kvcert --help        this usage on standard output, exit 0

#include <iostream>
#include <string>
#include <string_view>

#include "certificates/Certificate.h"
#include "certificates/HCMngr.h"
#include "platform/Files.h"

namespace {

constexpr int kVerified = 0;
constexpr int kFake = 1;
constexpr int kUnusable = 2;

constexpr const char* kUsage =
    "usage: kvcert verify FILE   print a genuine certificate's lines (exit 0), or say it is fake (exit 1)\n"
    "       kvcert digest FILE   print the four digest texts of FILE's bytes\n"
    "       kvcert --help\n"
    "Exit 2: wrong usage, or FILE cannot be read or is no certificate.\n";

int Usage() {
  std::cerr << kUsage;
  return kUnusable;
}

int Verify(const std::string& path) {
  const TCertificateReading reading = ReadCertificateFile(path);
  if (!reading.enoughLines) {
    std::cerr << "kvcert: " << path << ": not a certificate (fewer than 10 lines)\n";
    return kUnusable;
  }
  if (!reading.verified) {
    std::cout << "This Certificate is FAKE!!\n";
    return kFake;
  }
  for (const std::string& line : reading.DisplayLines()) std::cout << CertificateLineAsUtf8(line) << '\n';
  return kVerified;
}

int Digest(const std::string& path) {
  THashManager manager;
  for (std::string_view algorithm : kCertificateAlgorithms) {
    manager.SetAlgorithm(algorithm);
    manager.HashFile(path);
    std::cout << manager.DigestText() << '\n';
  }
  return kVerified;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
    std::cout << kUsage;
    return kVerified;
  }
  if (argc != 3) return Usage();
  const std::string_view command = argv[1];
  const std::string path = argv[2];
  try {
    if (command == "verify") return Verify(path);
    if (command == "digest") return Digest(path);
    return Usage();
  } catch (const platform::FileError& error) {
    std::cerr << "kvcert: " << error.what() << '\n';
    return kUnusable;
  }
}
