#pragma once
// The association of certificate files (*.kvc) with the program, so that opening one in the
// desktop starts the program with its path on the command line.
// - On Windows, keys under the user's own classes (HKEY_CURRENT_USER\Software\Classes, which
//   HKEY_CLASSES_ROOT shows): ".kvc" with "Stability Certificate", its DefaultIcon (the program,
//   ",0") and its verb Shell\View\Command (the program, " %1").
// - On a freedesktop desktop, a MIME type with the glob, a desktop entry that opens the file with
//   the program, and the entry made the default handler of the type, all under the user's
//   $XDG_DATA_HOME and $XDG_CONFIG_HOME.

#include <stdexcept>
#include <string>

// A file of the association could not be written; what() is "Failed to set data for '<file>'".
class AssociationError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

namespace association {

// Windows: where the association's keys go, below HKEY_CURRENT_USER.
inline constexpr const char* kClassesKey = "Software\\Classes";
// Writes the association's keys below classesKey (tests give a key of their own); throws
// AssociationError "Failed to set data for '<key>': <reason>" at the first key that cannot be
// written, leaving what was written before.
void SetRegistryAssociation(const std::string& classesKey, const std::string& programPath);
// Deletes ".kvc" below classesKey with every key beneath it, whoever added them; without it does
// nothing. A key that cannot be deleted is left in place silently.
void RemoveRegistryAssociation(const std::string& classesKey);

// Freedesktop:
inline constexpr const char* kMimeType = "application/x-kelvara-certificate";
inline constexpr const char* kDesktopFileName = "kelvara-certificate.desktop";

// Where the three pieces of the association live. The defaults of the XDG folders lie below
// the home folder: $HOME, else the account's home from the password database; without
// either these throw AssociationError.
std::string MimePackagePath();   // $XDG_DATA_HOME/mime/packages/kelvara-certificate.xml
std::string DesktopEntryPath();  // $XDG_DATA_HOME/applications/kelvara-certificate.desktop
std::string MimeAppsListPath();  // $XDG_CONFIG_HOME/mimeapps.list

// The Exec value that starts programPath with the opened file: the path quoted and escaped
// as the Desktop Entry Specification requires, so that blanks and quotes survive, then "%f".
std::string ExecLine(const std::string& programPath);

}  // namespace association

// Writes the association for programPath (on a freedesktop desktop the MIME description and the
// desktop entry, made the default handler of certificates); writing it again gives the same
// result. Throws AssociationError naming the first entry that could not be written.
void SetCertificateAssociation(const std::string& programPath);

// Removes what SetCertificateAssociation wrote and nothing else; without an association it
// does nothing. A file that cannot be removed is left in place silently.
void RemoveCertificateAssociation();
