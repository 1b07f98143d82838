#pragma once
// Draws a recorded run's chart into a PNG file without a display, for the command line.

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/run/RunRecord.h"
#include "gui/widgets/Language.h"

// What the PNG shows beside the record.
struct PlotNotes {
  UiLanguage language = UiLanguage::English;
  std::string title;                   // above the chart; empty for none
  std::optional<double> faultSeconds;  // the run's first fault, in seconds since it started
  std::string faultCaption;            // its line's name in the legend
};

// The notes of a kvstress summary: its machine, start and verdict as the title ("host
// (processor), started 2026-12-14 01:07:41 UTC: PASSED"), its first fault's moment and module.
// What the summary lacks is left out.
PlotNotes NotesOfSummary(const nlohmann::ordered_json& summary, UiLanguage language);

// Writes the chart of record (1200 x 700 pixels) to path, with the notes; each test's line
// carries the window's name and the command line's ("Modular (prime)"). Needs no display:
// without an application object it makes one on Qt's offscreen platform for the drawing.
// Empty on success, else the reason with the file's name, in English.
std::string PlotRunToPng(const RunRecord& record, const std::string& path, const PlotNotes& notes = {});

// The name a PNG is written under: the name as given, with ".png" added when it has no suffix.
std::string PngFileName(const std::string& name);
