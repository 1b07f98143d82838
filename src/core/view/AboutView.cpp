#include "core/view/AboutView.h"

#include <string_view>

#include "core/sysinfo/Licence.h"

namespace view {

namespace {

// The thanks list: texts of the main form, as the main window's menu brings the window up.
constexpr const char* CreditLines[] = {
    TRANSLATABLE("TMainForm", "My thanks fly out to:"),
    TRANSLATABLE("TMainForm", " Mira Okafor, for the encryption components."),
    TRANSLATABLE("TMainForm", " Tomas Reinholt, for the timing routines."),
    TRANSLATABLE("TMainForm", " Ines Vardanyan, for the CPU and system information routines."),
    TRANSLATABLE("TMainForm", " Kenji Hallberg, for his help with the beta testing."),
    TRANSLATABLE("TMainForm", " And to everyone else who have also beta tested this program."),
    "",
    TRANSLATABLE("TMainForm", "Kelvara is freeware, written in the author's spare time."),
};

std::string Text(const char* text, const Language& language) { return language.translate("TAboutForm", text); }

}  // namespace

std::vector<std::string> AboutLines(const Language& language) {
  std::vector<std::string> lines;
  for (const char* line : CreditLines) lines.push_back(*line ? language.translate("TMainForm", line) : "");
  // The copyright and licence, after the credits.
  lines.insert(lines.end(), {"", kCopyrightLine, kLicenceLine});
  return lines;
}

AboutTexts AboutTextsIn(const Language& language) {
  constexpr std::string_view mailto = "mailto:";
  AboutTexts texts;
  texts.title = Text(TRANSLATABLE("TAboutForm", "关于 Kelvara"), language);
  texts.lines = AboutLines(language);
  texts.homePage = HomePage;
  texts.makerMail = std::string_view(MakerMail).substr(mailto.size());
  texts.ok = Text(TRANSLATABLE("TAboutForm", "确定"), language);
  return texts;
}

}  // namespace view
