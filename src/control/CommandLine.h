#pragma once
// The process command line as the program reads it: the quoted program path, a blank and the
// arguments joined by blanks. A certificate's path after the program path opens that
// certificate in the viewer alone.

#include <optional>

#include <QString>
#include <QStringList>

// "\"" + programPath + "\" " + the arguments joined by blanks.
QString RebuildCommandLine(const QString& programPath, const QStringList& arguments);

// The certificate that commandLine asks to view, or nothing for a normal start. The path is
// everything after the quoted program path and its blank, however long; a path of three
// characters or fewer means a normal start.
std::optional<QString> CertificatePathOf(const QString& programPath, const QString& commandLine);
