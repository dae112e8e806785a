// Which format a file is in, from its content alone. In order:
//   GENEPOP   a Pop line after the title, followed by an individual line
//             (one with a comma);
//   GenAlEx   a first row of whole numbers, comma- or tab-separated: loci,
//             samples, populations, then one size per population adding up
//             to the samples;
//   own       every data line holds exactly five fields, or the file has
//             '%' comment lines, or it holds no data at all;
//   STRUCTURE rows of equal length (a shorter first row of marker names
//             allowed) whose cells after the first are whole numbers;
//   own       anything else, which the run then reads as it always has.
#include "formats/convert.h"
#include "formats/text_lines.h"

namespace migrastat::formats {
namespace {

bool isPopLine(std::string_view text) {
  if (text.find(',') != std::string_view::npos) return false;
  const std::vector<std::string_view> words = splitWhitespace(text);
  return !words.empty() && lowercase(words.front()) == "pop";
}

bool looksLikeGenepop(const std::vector<TextLine>& lines) {
  for (std::size_t k = 1; k < lines.size(); ++k) {
    if (!isPopLine(lines[k].text)) continue;
    for (std::size_t n = k + 1; n < lines.size(); ++n)
      if (!isBlankLine(lines[n].text)) return lines[n].text.find(',') != std::string_view::npos;
    return false;
  }
  return false;
}

bool looksLikeGenalex(const std::vector<TextLine>& lines) {
  for (const TextLine& line : lines) {
    if (isBlankLine(line.text)) continue;
    const char delimiter = line.text.find('\t') != std::string_view::npos ? '\t' : ',';
    std::vector<std::string_view> cells;
    std::size_t start = 0;
    while (true) {
      const std::size_t end = line.text.find(delimiter, start);
      cells.push_back(trim(line.text.substr(start, end == std::string_view::npos ? end : end - start)));
      if (end == std::string_view::npos) break;
      start = end + 1;
    }
    while (!cells.empty() && cells.back().empty()) cells.pop_back();
    if (cells.size() < 4) return false;
    for (std::string_view cell : cells)
      if (!allDigits(cell) || cell.size() > 6) return false;
    const long pops = std::stol(std::string(cells[2]));
    if (pops < 1 || cells.size() != static_cast<std::size_t>(3 + pops)) return false;
    long total = 0;
    for (std::size_t k = 3; k < cells.size(); ++k) total += std::stol(std::string(cells[k]));
    return total == std::stol(std::string(cells[1]));
  }
  return false;
}

bool looksNative(const std::vector<TextLine>& lines) {
  for (const TextLine& line : lines) {
    if (!line.text.empty() && line.text.front() == '%') return true;
    if (isBlankLine(line.text)) continue;
    if (splitWhitespace(line.text).size() != 5) return false;
  }
  return true;
}

bool looksLikeStructure(const std::vector<TextLine>& lines) {
  std::vector<std::vector<std::string_view>> rows;
  for (const TextLine& line : lines)
    if (!isBlankLine(line.text)) rows.push_back(splitWhitespace(line.text));
  std::size_t first = rows.size() > 1 && rows[0].size() < rows[1].size() ? 1 : 0;
  if (first == rows.size() || rows[first].size() < 3) return false;
  for (std::size_t r = first; r < rows.size(); ++r) {
    if (rows[r].size() != rows[first].size()) return false;
    for (std::size_t c = 1; c < rows[r].size(); ++c)
      if (!isInteger(rows[r][c])) return false;
  }
  return true;
}

}  // namespace

SourceFormat detectFormat(std::string_view bytes) {
  const std::vector<TextLine> lines = splitLines(bytes);
  if (looksLikeGenepop(lines)) return SourceFormat::Genepop;
  if (looksLikeGenalex(lines)) return SourceFormat::Genalex;
  if (looksNative(lines)) return SourceFormat::Native;
  if (looksLikeStructure(lines)) return SourceFormat::Structure;
  return SourceFormat::Native;
}

}  // namespace migrastat::formats
