#pragma once
// Lines and fields of a text input, as every format reader splits them.
#include <string>
#include <string_view>
#include <vector>

namespace migrastat::formats {

// Physical lines of an input: a line feed ends a line, a carriage return
// before it is dropped (CRLF files), and so is a lone one at the very end.
// A UTF-8 byte order mark at the start is not part of line 1.
struct TextLine {
  int number = 0;
  std::string_view text;
};
std::vector<TextLine> splitLines(std::string_view bytes);

inline bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }
std::string_view trim(std::string_view text);
std::vector<std::string_view> splitWhitespace(std::string_view text);
bool isBlankLine(std::string_view text);
bool isInteger(std::string_view text);
bool allDigits(std::string_view text);
std::string lowercase(std::string_view text);

// A GENEPOP Pop line: no comma, and "pop" in any letter case as its first
// whole word ("Pop", "POP", "pop 2"; not "Population").
bool isPopLine(std::string_view text);

}  // namespace migrastat::formats
