#pragma once
// The kvcert tool run as a separate program, and a fixture with certificates and other files in a
// temporary folder.

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/certificates/Certificate.h"
#include "core/platform/Files.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

struct ToolRun {
  int exitCode;
  std::string out;
  std::string err;
};

using Arguments = std::vector<std::string>;

inline ToolRun Kvcert(const Arguments& arguments, const std::string& input = {}) {
  ChildCommand command(KVCERT_PATH, arguments);
  command.input = input;
  ChildProcess process(command);
  const ChildEnd end = process.Finish(std::chrono::seconds(30));
  EXPECT_FALSE(end.timedOut);
  EXPECT_TRUE(end.Exited()) << end;
  return {end.exitCode, process.TakeOut(), process.TakeErr()};
}

class KvcertTest : public ::testing::Test {
 protected:
  std::string Certificate(const std::string& salt = "salt",
                          const std::vector<std::string>& comments = {"None"},
                          const std::string& name = "c.kvc") {
    TCertificateText text;
    text.testedText = "1 Hours";
    text.systemInfoLines = SystemInfoLines({"李四", "", "", "", "", "", "", "", "", "", "Linux"});
    text.commentLines = comments;
    body_ = BuildCertificateBody(text, "Creation time and date: now", salt);
    const std::string path = (dir_.path() / name).string();
    WriteCertificateFile(path, body_);
    return path;
  }

  std::string File(const std::string& name, const std::string& bytes) {
    const std::string path = (dir_.path() / name).string();
    platform::WriteWholeFile(path, bytes);
    return path;
  }

  // kvcert verify refuses the file at path with status 2 and one line that gives reason.
  static void ExpectUnusable(const std::string& path, const std::string& reason) {
    SCOPED_TRACE(path);
    const ToolRun run = Kvcert({"verify", path});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.out.empty());
    EXPECT_EQ(run.err.rfind("kvcert: " + path + ": unusable: ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find(reason), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  }

  TempDir dir_;
  std::vector<std::string> body_;
};
