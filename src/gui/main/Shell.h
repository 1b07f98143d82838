#pragma once
// Hands files and addresses to the desktop's default handler.

#include <functional>

#include <QString>
#include <QUrl>

#include "core/view/AboutView.h"

// The program's home page and the maker's address, opened from the Help menu and the About
// window.
inline const QString kHomePage = QString::fromLatin1(view::HomePage);
inline const QString kMakerMail = QString::fromLatin1(view::MakerMail);

// Opens target (a local file or an address) with the desktop's default handler; false when
// no handler took it. Help > Topics tells the user where the manual is when no handler took
// it; the web and mail links ignore the result.
bool ShellOpen(const QUrl& target);

// Hands a target to the desktop; true when a handler took it.
using TShellOpener = std::function<bool(const QUrl& target)>;
// Replaces the desktop's handler for tests (a desktop without a browser); an empty function
// restores it.
void SetShellOpener(TShellOpener opener);
