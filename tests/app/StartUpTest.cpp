// The program as a user starts it: it comes up, sweeps the leftovers of an earlier run and
// keeps running until it is told to end.

#include <filesystem>
#include <fstream>

#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <gtest/gtest.h>

#include "support/TempDir.h"

namespace fs = std::filesystem;

TEST(Kelvara, NormalStartSweepsLeftoverTempFilesAndKeepsRunning) {
  TempDir dir;
  const std::string drives = AimDrivesAt(dir);
  const fs::path leftover = dir.path() / "c" / "KVT6_Temp_12.tmp";
  const fs::path stranger = dir.path() / "c" / "notes.tmp";
  std::ofstream(leftover) << "left over";
  std::ofstream(stranger) << "not ours";

  QProcess program;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("KELVARA_DRIVES", QString::fromStdString(drives));
  environment.insert("QT_QPA_PLATFORM", "offscreen");
  program.setProcessEnvironment(environment);
  program.start(KELVARA_PROGRAM, {});
  ASSERT_TRUE(program.waitForStarted(10000)) << program.errorString().toStdString();

  bool swept = false;
  for (int wait = 0; wait < 200 && !swept; ++wait) {
    swept = !fs::exists(leftover);
    if (!swept) QThread::msleep(50);
  }
  EXPECT_TRUE(swept);
  EXPECT_TRUE(fs::exists(stranger));
  EXPECT_FALSE(program.waitForFinished(1000)) << "the program runs until it is told to end";
  EXPECT_EQ(program.state(), QProcess::Running);

  program.kill();
  (void)program.waitForFinished(10000);
}
