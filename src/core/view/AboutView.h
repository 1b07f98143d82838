#pragma once
// What the About window shows, without a toolkit: its caption, the thanks list with the copyright
// and licence after it, the home page's and the maker's links, and its button. The Qt window and
// the Win32 window draw these.

#include <string>
#include <vector>

#include "core/platform/Translatable.h"

namespace view {

inline constexpr const char* HomePage = "https://www.kelvara.example/";
inline constexpr const char* MakerMail = "mailto:support@kelvara.example";

struct AboutTexts {
  std::string title;
  std::vector<std::string> lines;  // the thanks, then the copyright and the licence
  std::string homePage;            // the link to HomePage, as it reads
  std::string makerMail;           // the link to MakerMail: the address alone
  std::string ok;
};
AboutTexts AboutTextsIn(const Language& language);

// The lines of the About window's memo (AboutTextsIn(language).lines).
std::vector<std::string> AboutLines(const Language& language);

}  // namespace view
