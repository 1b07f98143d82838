#pragma once
// Draws a recorded run's chart into a PNG file without a display, for the command line.

#include <string>

#include "core/run/RunRecord.h"
#include "core/view/ChartView.h"
#include "gui/widgets/Language.h"

// Writes the chart of record (1200 x 700 pixels) in language to path, with the notes; each
// test's line carries the window's name and the command line's ("Modular (prime)"). Needs no
// display: without an application object it makes one on Qt's offscreen platform for the
// drawing. Empty on success, else the reason with the file's name, in English.
std::string PlotRunToPng(const RunRecord& record, const std::string& path, UiLanguage language = UiLanguage::English,
                         const view::PlotNotes& notes = {});

// The texts of a PNG in language, without a translator: the source's Chinese or the English table.
const Language& PlotLanguage(UiLanguage language);
