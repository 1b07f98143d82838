#pragma once
// Text measured and fitted in terminal columns, each character of UTF-8 taken as one column
// (the command line's texts are Latin, digits and signs such as "×" and "°").

#include <cstddef>
#include <string>

// The columns text takes: its characters, not its bytes.
std::size_t Utf8Width(const std::string& text);

// Text cut to columns, never inside a character.
std::string CutToColumns(std::string text, std::size_t columns);

// Each line of text longer than columns broken at blanks into lines of at most columns. A
// continued line is indented as far as the text it continues: the description of an option
// ("  --json FILE      write the summary...") goes on under itself. A word longer than a line
// is broken after its commas (a list of names), or where it must.
std::string WrapToColumns(const std::string& text, std::size_t columns);
