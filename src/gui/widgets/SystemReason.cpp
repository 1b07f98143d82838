/*
 * Builds the window's wording of system reasons. The meaning is the Chinese for an errno value
 * when there is one, otherwise the Chinese for one of the platform layer's own reasons.
 * WithMeaning places that meaning before the raw words, but only in a Chinese window.
 * WindowLanguage packs this rule, together with Qt's translation of texts, into one Language that
 * code without Qt can use.
 */
#include "gui/widgets/SystemReason.h"

#include <QCoreApplication>

#include "core/view/Languages.h"

namespace {

QString ChineseOfError(int error) { return QString::fromStdString(view::ChineseOfError(error)); }

}  // namespace

QString WithMeaning(const QString& meaning, const QString& words, UiLanguage language) {
  // Any language other than Chinese gets the words alone, and the meaning is dropped.
  return language == UiLanguage::Chinese ? meaning + QStringLiteral(" (") + words + QStringLiteral(")") : words;
}

QString ReasonText(const platform::FileError& error, UiLanguage language) {
  // An error() of 0 means no errno value, so the meaning is looked up from the reason text itself.
  const QString meaning = error.error() != 0 ? ChineseOfError(error.error())
                                              : QString::fromStdString(view::ChineseOfOwnReason(error.reason()));
  return WithMeaning(meaning, QString::fromLocal8Bit(error.reason()), language);
}

const Language& WindowLanguage() {
  // The static is built on the first call, and every later call returns the same object.
  static const Language window{
      [](const char* context, const char* text) { return QCoreApplication::translate(context, text).toStdString(); },
      [](int error, const std::string& words) {
        // Without an errno value the words are one of the platform layer's own reasons.
        const QString meaning =
            error != 0 ? ChineseOfError(error) : QString::fromStdString(view::ChineseOfOwnReason(words));
        // No language is passed here, so WithMeaning uses its default, InstalledLanguage().
        return WithMeaning(meaning, QString::fromLocal8Bit(words)).toStdString();
      }};
  return window;
}

QString SentenceText(const Sentence& sentence) { return QString::fromStdString(sentence.In(WindowLanguage())); }
