// The association in the registry, written below a key of the test's own in place of the user's
// classes, and deleted with it.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/certificates/Association.h"
#include "core/platform/Process.h"
#include "core/platform/Registry.h"

namespace {

class AssociationRegistry : public testing::Test {
 protected:
  void TearDown() override { DeleteTree(own); }

  static void DeleteTree(const std::string& key) {
    for (const std::string& name : platform::RegistrySubkeys(key).value_or(std::vector<std::string>{}))
      DeleteTree(key + "\\" + name);
    (void)platform::DeleteRegistryKey(key);
  }

  std::vector<std::string> Subkeys(const std::string& below) const {
    std::vector<std::string> names = platform::RegistrySubkeys(classes + below).value_or(std::vector<std::string>{});
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string Value(const std::string& below) const {
    return platform::RegistryDefaultValue(classes + below).value_or("(none)");
  }

  const std::string own = "Software\\Kelvara tests " + std::to_string(platform::CurrentProcessId());
  const std::string classes = own + "\\Classes";
};

// The paths unquoted, blanks and all; writing it again after the program moved rewrites both and
// adds nothing.
TEST_F(AssociationRegistry, WritesTheExtensionItsIconAndItsViewCommandAndRewritesThem) {
  association::SetRegistryAssociation(classes, "C:\\Program Files\\Kelvara\\kelvara.exe");
  association::SetRegistryAssociation(classes, "D:\\Tools\\Kelvara 6\\kelvara.exe");
  EXPECT_EQ(Value("\\.kvc"), "Stability Certificate");
  EXPECT_EQ(Value("\\.kvc\\DefaultIcon"), "D:\\Tools\\Kelvara 6\\kelvara.exe,0");
  EXPECT_EQ(Value("\\.kvc\\Shell\\View\\Command"), "D:\\Tools\\Kelvara 6\\kelvara.exe %1");
  EXPECT_EQ(Subkeys("\\.kvc"), (std::vector<std::string>{"DefaultIcon", "Shell"}));
  EXPECT_EQ(Subkeys("\\.kvc\\Shell"), (std::vector<std::string>{"View"}));
}

TEST_F(AssociationRegistry, RemovingDeletesEveryKeyBelowTheExtensionWhoeverAddedIt) {
  association::SetRegistryAssociation(classes, "C:\\kelvara.exe");
  ASSERT_FALSE(platform::SetRegistryDefaultValue(classes + "\\.kvc\\Shell\\Edit\\Command", "notepad %1"));
  ASSERT_FALSE(platform::SetRegistryDefaultValue(classes + "\\.kvc\\OpenWithProgids", ""));
  ASSERT_FALSE(platform::SetRegistryDefaultValue(classes + "\\.txt", "Text"));
  association::RemoveRegistryAssociation(classes);
  EXPECT_FALSE(platform::RegistrySubkeys(classes + "\\.kvc"));
  EXPECT_EQ(Value("\\.txt"), "Text");  // only the extension's own key goes
  association::RemoveRegistryAssociation(classes);  // none: nothing happens
}

// A key that cannot be made (a name beyond the registry's 255 characters) stops the association
// with its name and the system's reason.
TEST_F(AssociationRegistry, AKeyThatCannotBeWrittenIsNamedInTheError) {
  const std::string tooLong = classes + "\\" + std::string(300, 'k');
  try {
    association::SetRegistryAssociation(tooLong, "C:\\kelvara.exe");
    FAIL() << "no error";
  } catch (const AssociationError& error) {
    const std::string what = error.what();
    EXPECT_TRUE(what.starts_with("Failed to set data for 'HKEY_CURRENT_USER\\" + tooLong + "\\.kvc': ")) << what;
    EXPECT_GT(what.size(), what.find("': ") + 3) << what;
  }
}

}  // namespace
