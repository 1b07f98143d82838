#pragma once
// What the main window shows of the run, in the language of the windows, as Qt strings: the
// view layer's captions (core/view/MainView.h) in WindowLanguage(). The run itself writes its
// texts in Chinese (they reach the journal and the certificate unchanged); they are translated at
// the moment they are shown. (The English of the command line, whatever the language:
// core/run/EnglishText.h.)

#include <string>

#include <QString>

#include "core/run/Run.h"

// The caption of the status panel for status.
QString StatusCaption(RunStatus status);

// The start button's caption: "Start", or "Next" while troubleshooting moves step by step.
QString StartCaption(bool next);

// A console line of the run: a marker line with its caption translated, a whole line that has a
// translation (the troubleshooting lines, a test's line), or the line as it is (the fault block
// lines, which read the same in every language).
QString ConsoleLineText(const std::string& line);

// The elapsed-time text ("否", "1 时, 2 分, 5 秒") with its words translated.
QString ElapsedCaption(const std::string& elapsed);

// A text of code without Qt, marked TRANSLATABLE("RunText", ...) there.
QString RunText(const char* text);
