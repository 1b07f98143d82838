#include "core/certificates/Association.h"

#include "core/platform/Registry.h"

namespace association {

namespace {

void SetDefaultValue(const std::string& key, const std::string& value) {
  if (const auto reason = platform::SetRegistryDefaultValue(key, value))
    throw AssociationError("Failed to set data for 'HKEY_CURRENT_USER\\" + key + "': " + *reason);
}

// Deletes key with everything beneath it, the deepest keys first.
void DeleteKeyTree(const std::string& key) {
  const auto subkeys = platform::RegistrySubkeys(key);
  if (!subkeys) return;
  for (const std::string& name : *subkeys) DeleteKeyTree(key + "\\" + name);
  (void)platform::DeleteRegistryKey(key);
}

}  // namespace

// The path and "%1" unquoted, as the association has always been written: the program takes a
// certificate's path from such a command line whole (see the command line of the window).
void SetRegistryAssociation(const std::string& classesKey, const std::string& programPath) {
  const std::string extension = classesKey + "\\.kvc";
  SetDefaultValue(extension, "Stability Certificate");
  SetDefaultValue(extension + "\\DefaultIcon", programPath + ",0");
  SetDefaultValue(extension + "\\Shell\\View\\Command", programPath + " %1");
}

void RemoveRegistryAssociation(const std::string& classesKey) { DeleteKeyTree(classesKey + "\\.kvc"); }

}  // namespace association

void SetCertificateAssociation(const std::string& programPath) {
  association::SetRegistryAssociation(association::kClassesKey, programPath);
}

void RemoveCertificateAssociation() { association::RemoveRegistryAssociation(association::kClassesKey); }
