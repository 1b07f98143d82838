#include "control/CommandLine.h"

namespace {

// The quotes around the program path and the blank after it.
constexpr qsizetype kQuotesAndBlank = 3;
// Longer than this past the program path is a file to view: the quotes, the blank and a path
// of more than three characters.
constexpr qsizetype kLongestNormalTail = 6;

}  // namespace

QString RebuildCommandLine(const QString& programPath, const QStringList& arguments) {
  return QLatin1Char('"') + programPath + QStringLiteral("\" ") + arguments.join(QLatin1Char(' '));
}

std::optional<QString> CertificatePathOf(const QString& programPath, const QString& commandLine) {
  if (programPath.size() + kLongestNormalTail >= commandLine.size()) return std::nullopt;
  return commandLine.mid(programPath.size() + kQuotesAndBlank);
}
