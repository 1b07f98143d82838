#include "cli/kvstress/TextColumns.h"

#include <algorithm>
#include <sstream>

namespace {

bool IsContinuationByte(char c) { return (c & 0xC0) == 0x80; }

// Where a continued line starts: under the description after an option's two or more blanks,
// else under the line's own first character; never so far right that little room is left.
std::size_t HangingIndent(const std::string& line, std::size_t columns) {
  const std::size_t first = std::min(line.find_first_not_of(' '), line.size());
  std::size_t indent = first;
  const std::size_t gap = line.find("  ", first);
  if (first > 0 && gap != std::string::npos) indent = std::min(line.find_first_not_of(' ', gap), line.size());
  return indent + 20 > columns ? std::min(first, columns / 4) : indent;
}

void WrapLine(const std::string& line, std::size_t columns, std::string& out) {
  const std::size_t indent = HangingIndent(line, columns);
  std::string current = line.substr(0, indent);  // an option and the blanks before its description, as they are
  bool lineHasWord = false;
  std::istringstream words(line.substr(indent));
  for (std::string word; words >> word;) {
    if (lineHasWord && Utf8Width(current) + 1 + Utf8Width(word) > columns) {
      out += current + '\n';
      current.assign(indent, ' ');
      lineHasWord = false;
    }
    current += (lineHasWord ? " " : "") + word;
    lineHasWord = true;
  }
  out += current + '\n';
}

}  // namespace

std::size_t Utf8Width(const std::string& text) {
  return std::size_t(std::count_if(text.begin(), text.end(), [](char c) { return !IsContinuationByte(c); }));
}

std::string CutToColumns(std::string text, std::size_t columns) {
  std::size_t seen = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (IsContinuationByte(text[at])) continue;
    if (seen++ == columns) {
      text.resize(at);
      break;
    }
  }
  return text;
}

std::string WrapToColumns(const std::string& text, std::size_t columns) {
  std::string out;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (Utf8Width(line) <= columns) out += line + '\n';
    else WrapLine(line, columns, out);
  }
  if (!text.empty() && text.back() != '\n' && !out.empty()) out.pop_back();
  return out;
}
