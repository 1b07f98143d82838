#pragma once
// The reason of a file error as a window shows it. The system's reasons are English (the C
// library's text of an errno value, and the platform layer's own such as "not a regular file"):
// a Chinese window shows their meaning in Chinese with the system's words after it in brackets,
// so that no English sentence stands alone there; an English window shows the words as they are.

#include <QString>

#include "core/platform/Files.h"
#include "gui/widgets/Language.h"

QString ReasonText(const platform::FileError& error, UiLanguage language = InstalledLanguage());
