// Without a display: the program says what to run instead and leaves with status 2 before Qt
// opens anything; run.sh then runs kvstress with its arguments.

#include <filesystem>
#include <fstream>

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

constexpr int kWaitMilliseconds = 120000;

class Headless : public testing::Test {
 protected:
  void SetUp() override {
    environment = QProcessEnvironment::systemEnvironment();
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) environment.remove(variable);
    environment.insert("KELVARA_DRIVES", QString::fromStdString(AimDrivesAt(dir)));
    for (const char* variable : {"HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
      environment.insert(variable, QString::fromStdString(dir.Sub(variable).string()));
    program.setProcessEnvironment(environment);
  }

  // Runs the command to its end; its standard error, its status.
  std::pair<QString, int> Run(const QString& command, const QStringList& arguments) {
    program.start(command, arguments);
    EXPECT_TRUE(program.waitForFinished(kWaitMilliseconds)) << program.errorString().toStdString();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);  // no abort, no core dump
    return {QString::fromUtf8(program.readAllStandardError()), program.exitCode()};
  }

  TempDir dir;
  QProcessEnvironment environment;
  QProcess program;
};

TEST_F(Headless, ProgramSaysWhatToRunInsteadOnOneLine) {
  const auto [errors, status] = Run(KELVARA_PROGRAM, {});
  EXPECT_EQ(status, 2);
  EXPECT_EQ(errors.count(QLatin1Char('\n')), 1) << errors.toStdString();
  EXPECT_TRUE(errors.contains("graphical display")) << errors.toStdString();
  EXPECT_TRUE(errors.contains("kvstress")) << errors.toStdString();
}

TEST_F(Headless, ProgramAnswersHelpAndVersionWithoutADisplay) {
  const struct {
    const char* option;
    const char* output;  // the start of standard output
  } cases[] = {{"--help", "Usage: kelvara "}, {"--version", "kelvara 6.0.0.154\n"}};
  for (const auto& test : cases) {
    SCOPED_TRACE(test.option);
    const auto [errors, status] = Run(KELVARA_PROGRAM, {test.option});
    EXPECT_EQ(status, 0) << errors.toStdString();
    EXPECT_TRUE(errors.isEmpty()) << errors.toStdString();
    const QString output = QString::fromUtf8(program.readAllStandardOutput());
    EXPECT_TRUE(output.startsWith(test.output)) << output.toStdString();
  }
}

// run.sh in a copy of the tree whose set-up is already done: build/ is this build.
TEST_F(Headless, RunScriptFallsBackToKvstressWithItsArguments) {
  const fs::path tree = dir.Sub("tree");
  fs::copy_file(fs::path(KELVARA_SOURCE_DIR) / "run.sh", tree / "run.sh");
  std::ofstream(tree / "setup.sh") << "#!/bin/sh\nexit 0\n";
  fs::permissions(tree / "setup.sh", fs::perms::owner_all);
  fs::create_directory_symlink(KELVARA_BUILD_DIR, tree / "build");
  const fs::path summary = dir.path() / "summary.json";

  const auto [errors, status] =
      Run(QString::fromStdString((tree / "run.sh").string()),
          {"--duration", "1s", "--tests", "prime", "--json", QString::fromStdString(summary.string())});
  EXPECT_EQ(status, 0) << errors.toStdString();
  EXPECT_EQ(errors.count("run.sh: no display, so running kvstress instead"), 1) << errors.toStdString();
  EXPECT_FALSE(errors.contains("graphical display")) << "the fallback is said on one line: " << errors.toStdString();
  EXPECT_TRUE(fs::exists(summary)) << errors.toStdString();  // kvstress ran with the arguments
}

}  // namespace
