/*
 * Each caption function asks the view layer for its text in WindowLanguage() and turns the UTF-8
 * result into a QString. RunText instead looks the text up directly with
 * QCoreApplication::translate in the "RunText" context.
 */
#include "gui/widgets/RunCaptions.h"

#include <QCoreApplication>

#include "core/view/MainView.h"
#include "gui/widgets/SystemReason.h"

namespace {

QString Text(const std::string& utf8) { return QString::fromStdString(utf8); }

}  // namespace

QString StatusCaption(RunStatus status) { return Text(view::StatusCaption(status, WindowLanguage())); }

QString StartCaption(bool next) { return Text(view::StartCaption(next, WindowLanguage())); }

// With no translation loaded for text, translate returns text as it is.
QString RunText(const char* text) { return QCoreApplication::translate("RunText", text); }

QString ConsoleLineText(const std::string& line) { return Text(view::ConsoleLineText(line, WindowLanguage())); }

QString ElapsedCaption(const std::string& elapsed) { return Text(view::ElapsedCaption(elapsed, WindowLanguage())); }
