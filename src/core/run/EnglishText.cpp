#include "core/run/EnglishText.h"

#include "core/run/RunText.h"

namespace {

std::string EnglishRunText(const char* text) { return EnglishText("RunText", text); }

}  // namespace

std::string EnglishConsoleLine(const std::string& line) { return runtext::TranslatedLine(line, EnglishRunText); }
