// Certificates where POSIX differs from Windows: links, named pipes, a file known by its device
// and inode, and the time formats of the C locale chosen with LC_ALL.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/certificates/Certificate.h"
#include "core/platform/Files.h"
#include "support/SameBytes.h"
#include "support/TempDir.h"

#include "CertificateSample.h"

namespace {

// Makes a copy of the test program the program's own file for as long as it lives, so that a
// write that gets through harms only the copy.
class ProgramCopy {
 public:
  explicit ProgramCopy(const TempDir& dir) : path_((dir.path() / "program-copy").string()) {
    std::filesystem::copy_file(platform::ProgramPath(), path_);
    bytes_ = platform::ReadWholeFile(path_);
    platform::OverrideProgramFile(path_);
  }
  ~ProgramCopy() { platform::OverrideProgramFile(""); }
  ProgramCopy(const ProgramCopy&) = delete;
  ProgramCopy& operator=(const ProgramCopy&) = delete;

  const std::string& path() const { return path_; }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string path_;
  std::string bytes_;
};

// The program may be running from its file: writing a certificate there is refused under
// any name of that file, before anything is touched. A link to it is replaced, not followed.
TEST(WriteAndRead, TheProgramsOwnFileIsNeverOverwritten) {
  TempDir dir;
  const ProgramCopy program(dir);
  const auto hardLink = dir.path() / "second-name";
  std::filesystem::create_hard_link(program.path(), hardLink);
  for (const std::string& name : {program.path(), hardLink.string()}) {
    SCOPED_TRACE(name);
    try {
      WriteCertificateFile(name, SampleBody());
      ADD_FAILURE() << "no error";
    } catch (const platform::FileError& error) {
      EXPECT_EQ(error.path(), name);
      EXPECT_EQ(std::string(error.what()).rfind("Cannot create file", 0), 0u) << error.what();
      EXPECT_EQ(error.reason(), "it is the program's own file");
    }
    EXPECT_TRUE(SameBytes(platform::ReadWholeFile(name), program.bytes()));
  }
  const auto link = dir.path() / "program-link";
  std::filesystem::create_symlink(program.path(), link);
  WriteCertificateFile(link.string(), SampleBody());
  EXPECT_TRUE(ReadCertificateFile(link.string()).verified);
  EXPECT_FALSE(std::filesystem::is_symlink(link));
  EXPECT_TRUE(SameBytes(platform::ReadWholeFile(program.path()), program.bytes()));
}

// The program's file is known by its device and its inode together: the root folders of two
// kernel file systems share an inode number, and one of them is not the other.
TEST(WriteAndRead, TheSameInodeOnAnotherDeviceIsNotTheProgram) {
  struct Root {
    const char* path;
    struct stat st;
  };
  std::vector<Root> roots;
  for (const char* path : {"/proc", "/sys", "/dev", "/dev/shm", "/dev/pts", "/sys/fs/cgroup", "/run"}) {
    Root root{path, {}};
    if (::stat(path, &root.st) == 0) roots.push_back(root);
  }
  for (const Root& program : roots)
    for (const Root& other : roots)
      if (program.st.st_ino == other.st.st_ino && program.st.st_dev != other.st.st_dev) {
        platform::OverrideProgramFile(program.path);
        const bool otherIsProgram = platform::IsProgramFile(other.path);
        const bool programIsProgram = platform::IsProgramFile(program.path);
        platform::OverrideProgramFile("");
        EXPECT_FALSE(otherIsProgram) << other.path << " taken for " << program.path;
        EXPECT_TRUE(programIsProgram) << program.path;
        return;
      }
  GTEST_SKIP() << "no two mounted file systems here share an inode number at their roots";
}

TEST(WriteAndRead, ADanglingLinkIsReplacedAndItsTargetNeverCreated) {
  TempDir dir;
  const auto link = dir.path() / "chosen.kvc";
  std::filesystem::create_symlink(dir.path() / "elsewhere.kvc", link);
  WriteCertificateFile(link.string(), SampleBody());
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "elsewhere.kvc"));
  EXPECT_FALSE(std::filesystem::is_symlink(link));
  EXPECT_TRUE(ReadCertificateFile(link.string()).verified);
}

TEST(WriteAndRead, FilesThatAreNoCertificateAreRefusedUnread) {
  TempDir dir;
  const std::string fifo = (dir.path() / "fifo.kvc").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A file of line breaks only: read whole, it would cost far more memory than its size.
  const std::string huge = (dir.path() / "huge.kvc").string();
  platform::WriteWholeFile(huge, std::string(kLargestCertificate + 1, '\n'));
  const std::string largest = (dir.path() / "largest.kvc").string();
  platform::WriteWholeFile(largest, std::string(kLargestCertificate, '\n'));
  EXPECT_FALSE(ReadCertificateFile(largest).verified);
  for (const std::string& path : {fifo, huge}) {
    SCOPED_TRACE(path);
    try {
      (void)ReadCertificateFile(path);
      ADD_FAILURE() << "read";
    } catch (const platform::FileError& error) {
      EXPECT_EQ(error.path(), path);
      EXPECT_FALSE(error.reason().empty());
    }
  }
}

TEST(Body, CreationLineHasTimeThenDateInTheUsersFormats) {
  // The formats come from the environment's locale, read once per process: this is the
  // only test here that formats a time.
  setenv("LC_ALL", "C", 1);
  EXPECT_EQ(CreationLine(46367.75), "Creation time and date: 18:00:00, 12/11/26");  // 2026-12-11 18:00
}

}  // namespace
