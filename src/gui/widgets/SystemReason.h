#pragma once
// The system's words as a window shows them. The system's reasons are English (the C library's
// text of an errno value, the platform layer's own such as "not a regular file", a driver's or
// Vulkan's message): a Chinese window shows their meaning in Chinese with the system's words after
// it in brackets, so that no English sentence stands alone there; an English window shows the
// words as they are.

#include <QString>

#include "core/platform/Files.h"
#include "core/platform/Translatable.h"
#include "gui/widgets/Language.h"

// words with their meaning before them in a Chinese window: "没有权限 (Permission denied)".
QString WithMeaning(const QString& meaning, const QString& words, UiLanguage language = InstalledLanguage());

// The reason of a file error.
QString ReasonText(const platform::FileError& error, UiLanguage language = InstalledLanguage());

// The language of the windows for the sentences of code without Qt: their texts translated, the
// system's words with their meaning.
const Language& WindowLanguage();
// A sentence in the language of the windows.
QString SentenceText(const Sentence& sentence);
