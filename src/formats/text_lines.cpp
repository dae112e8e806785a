/*
 * Cuts a text input into numbered lines and lines into words, and tests what a piece of text
 * holds. Lines, trimmed text and words are views into the caller's bytes, which must outlive them;
 * lowercase makes a copy. Blank and Pop line tests share isSpace with the splitting, so they agree
 * on what separates words.
 */
#include "formats/text_lines.h"

#include <cctype>

namespace migrastat::formats {

std::vector<TextLine> splitLines(std::string_view bytes) {
  std::vector<TextLine> lines;
  // Spreadsheets saving "CSV UTF-8" put a byte order mark first.
  std::size_t start = bytes.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
  int number = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\n', start);
    if (end == std::string_view::npos) end = bytes.size();
    std::string_view text = bytes.substr(start, end - start);
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    // Empty lines are kept so numbers match the file: "a\n\nb" gives 1 "a", 2 "", 3 "b".
    lines.push_back({++number, text});
    start = end + 1;
  }
  return lines;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
  return text;
}

std::vector<std::string_view> splitWhitespace(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t pos = 0;
  while (pos < text.size()) {
    while (pos < text.size() && isSpace(text[pos])) ++pos;
    // Trailing blanks would otherwise add an empty word.
    if (pos == text.size()) break;
    std::size_t end = pos;
    while (end < text.size() && !isSpace(text[end])) ++end;
    words.push_back(text.substr(pos, end - pos));
    pos = end;
  }
  return words;
}

bool isBlankLine(std::string_view text) { return trim(text).empty(); }

bool allDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

bool isInteger(std::string_view text) {
  // Drops one sign at most: "-9" passes, "-" and "+-9" fail.
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) text.remove_prefix(1);
  return allDigits(text);
}

std::string lowercase(std::string_view text) {
  std::string out(text);
  // std::tolower is undefined for negative char values, hence the unsigned cast.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool isPopLine(std::string_view text) {
  // A comma ends an individual's name in GENEPOP, so "pop, 0101" is no separator.
  if (text.find(',') != std::string_view::npos) return false;
  const std::vector<std::string_view> words = splitWhitespace(text);
  return !words.empty() && lowercase(words.front()) == "pop";
}

}  // namespace migrastat::formats
