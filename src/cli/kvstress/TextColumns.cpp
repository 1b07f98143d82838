#include "cli/kvstress/TextColumns.h"

#include <algorithm>
#include <sstream>
#include <vector>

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

// The word in pieces of at most room columns: broken after its commas (a list of names), and
// where a piece has none, anywhere.
std::vector<std::string> PiecesOf(std::string word, std::size_t room) {
  std::vector<std::string> pieces;
  while (Utf8Width(word) > room) {
    const std::string head = CutToColumns(word, room);
    const std::size_t comma = head.rfind(',');
    const std::size_t length = comma != std::string::npos ? comma + 1 : head.size();
    pieces.push_back(word.substr(0, length));
    word.erase(0, length);
  }
  pieces.push_back(word);
  return pieces;
}

void WrapLine(const std::string& line, std::size_t columns, std::string& out) {
  const std::size_t indent = HangingIndent(line, columns);
  std::string current = line.substr(0, indent);  // an option and the blanks before its description, as they are
  bool lineHasWord = false;
  const auto newLine = [&] {
    out += current + '\n';
    current.assign(indent, ' ');
    lineHasWord = false;
  };
  std::istringstream words(line.substr(indent));
  for (std::string word; words >> word;) {
    const std::vector<std::string> pieces = PiecesOf(word, std::max<std::size_t>(columns - indent, 1));
    for (std::size_t k = 0; k < pieces.size(); ++k) {
      // The second piece of a word, and one that does not fit, begin a line.
      if (lineHasWord && (k > 0 || Utf8Width(current) + 1 + Utf8Width(pieces[k]) > columns)) newLine();
      current += (lineHasWord ? " " : "") + pieces[k];
      lineHasWord = true;
    }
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
