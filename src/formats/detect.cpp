// Which format a file is in, from its content alone. In order:
//   VCF       a VCF text (its ##fileformat=VCF line first), a BCF, or either
//             bgzipped;
//   GENEPOP   a Pop line after the title: one of fewer than five words, or
//             one followed by an individual line (one with a comma);
//   own       every data line (not blank, not a '%' comment) holds exactly
//             five fields, unless the rows pair up as a two-row STRUCTURE
//             matrix of three loci would (see looksLikeFiveColumnStructure);
//   GenAlEx   a first row of whole numbers, comma- or tab-separated: loci,
//             samples, populations, then one size per population adding up
//             to the samples (then, after an empty cell, the regions, if any);
//   STRUCTURE rows of equal length (a shorter first row of marker names
//             allowed) whose population and allele cells are whole numbers
//             (or the missing value), where the layout options put them;
//   own       anything else, which the run then reads as it always has
//             (recognisedFormat: none, which convert refuses).
// The order is that of the detection ranks in the table of the input formats
// (input_formats.cpp): VCF and GENEPOP are tried first, and the recognisers
// of the other three exclude one another, whatever their order.

#include "formats/convert.h"
#include "formats/input_formats.h"
#include "formats/recognisers.h"
#include "formats/text_lines.h"

namespace migrastat::formats {
namespace {

using Rows = std::vector<std::vector<std::string_view>>;

Rows dataRows(const std::vector<TextLine>& lines) {
  Rows rows;
  for (const TextLine& line : lines)
    if (!isBlankLine(line.text)) rows.push_back(splitWhitespace(line.text));
  return rows;
}

// A Pop line of fewer than five words is no line of the program's own
// format, which needs five fields; a longer one ("Pop Lake Erie north shore")
// counts when an individual line follows it.
bool looksLikeGenepop(const std::vector<TextLine>& lines) {
  for (std::size_t k = 1; k < lines.size(); ++k) {
    if (!isPopLine(lines[k].text)) continue;
    if (splitWhitespace(lines[k].text).size() < 5) return true;
    for (std::size_t n = k + 1; n < lines.size(); ++n)
      if (!isBlankLine(lines[n].text)) return lines[n].text.find(',') != std::string_view::npos;
    return false;
  }
  return false;
}

bool looksNative(const std::vector<TextLine>& lines) {
  for (const TextLine& line : lines) {
    if (isBlankLine(line.text) || line.text.front() == '%') continue;
    if (splitWhitespace(line.text).size() != 5) return false;
  }
  return true;
}

bool isAllele(std::string_view cell, const StructureLayout& layout) {
  return isInteger(cell) || cell == layout.missing;
}

// A STRUCTURE matrix of three loci in the default layout also has five
// columns. It is taken as one when its rows pair up (same label and
// population in both rows), every cell after the label is a whole number,
// and some pair repeats its first allele column: read as the program's own
// format, that would be one individual with two lines for the same locus,
// which no file written for this program holds. The rows are split a pair at
// a time, so that a large file in the program's own format costs no table of
// its cells.
bool looksLikeFiveColumnStructure(const std::vector<TextLine>& lines, const StructureLayout& layout) {
  if (!layout.label || !layout.popData || layout.leadingColumns() != 2 || layout.oneRow) return false;
  bool repeated = false, any = false;
  std::size_t k = 0;
  auto nextRow = [&lines, &k](std::vector<std::string_view>& row) {
    while (k < lines.size() && isBlankLine(lines[k].text)) ++k;
    if (k == lines.size()) return false;
    row = splitWhitespace(lines[k++].text);
    return true;
  };
  std::vector<std::string_view> a, b;
  while (nextRow(a)) {
    if (!nextRow(b)) return false;  // an odd number of rows
    any = true;
    if (a.size() != 5 || b.size() != 5 || a[0] != b[0] || a[1] != b[1] || !isInteger(a[1])) return false;
    for (std::size_t c = 2; c < 5; ++c)
      if (!isAllele(a[c], layout) || !isAllele(b[c], layout)) return false;
    if (a[2] == b[2]) repeated = true;
  }
  return any && repeated;
}

std::vector<std::string_view> delimitedCells(std::string_view text) {
  const char delimiter = text.find('\t') != std::string_view::npos ? '\t' : ',';
  std::vector<std::string_view> cells;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find(delimiter, start);
    cells.push_back(trim(text.substr(start, end == std::string_view::npos ? end : end - start)));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  while (!cells.empty() && cells.back().empty()) cells.pop_back();
  return cells;
}

bool looksLikeGenalex(const std::vector<TextLine>& lines) {
  for (const TextLine& line : lines) {
    if (isBlankLine(line.text)) continue;
    const std::vector<std::string_view> cells = delimitedCells(line.text);
    if (cells.size() < 4) return false;
    for (std::size_t k = 0; k < 3; ++k)
      if (!allDigits(cells[k]) || cells[k].size() > 6) return false;
    const long pops = std::stol(std::string(cells[2]));
    const std::size_t end = 3 + static_cast<std::size_t>(pops);
    // After the sizes, only an empty cell may follow, before the regions.
    if (pops < 1 || cells.size() < end || (cells.size() > end && !cells[end].empty())) return false;
    long total = 0;
    for (std::size_t k = 3; k < end; ++k) {
      if (!allDigits(cells[k]) || cells[k].size() > 6) return false;
      total += std::stol(std::string(cells[k]));
    }
    return total == std::stol(std::string(cells[1]));
  }
  return false;
}

bool looksLikeStructure(const Rows& rows, const StructureLayout& layout) {
  const std::size_t lead = static_cast<std::size_t>(layout.leadingColumns());
  const std::size_t first = rows.size() > 1 && rows[0].size() < rows[1].size() ? 1 : 0;
  if (first == rows.size() || rows[first].size() <= lead) return false;
  const std::size_t popColumn = layout.label ? 1 : 0;
  for (std::size_t r = first; r < rows.size(); ++r) {
    if (rows[r].size() != rows[first].size()) return false;
    if (layout.popData && !isInteger(rows[r][popColumn])) return false;
    for (std::size_t c = lead; c < rows[r].size(); ++c)
      if (!isAllele(rows[r][c], layout)) return false;
  }
  return true;
}

}  // namespace

const std::vector<TextLine>& DetectionInput::lines() const {
  if (!split_) {
    lines_ = splitLines(bytes_);
    split_ = true;
  }
  return lines_;
}

bool DetectionInput::fiveFieldsEverywhere() const {
  if (fiveFields_ < 0) fiveFields_ = looksNative(lines());
  return fiveFields_ == 1;
}

bool DetectionInput::fiveColumnStructure() const {
  if (fiveColumnStructure_ < 0)
    fiveColumnStructure_ = fiveFieldsEverywhere() && looksLikeFiveColumnStructure(lines(), layout_);
  return fiveColumnStructure_ == 1;
}

bool recognisesVcf(const DetectionInput& input) { return looksLikeVcf(input.bytes()); }
bool recognisesGenepop(const DetectionInput& input) { return looksLikeGenepop(input.lines()); }
bool recognisesNative(const DetectionInput& input) {
  return input.fiveFieldsEverywhere() && !input.fiveColumnStructure();
}
bool recognisesGenalex(const DetectionInput& input) {
  return !input.fiveFieldsEverywhere() && looksLikeGenalex(input.lines());
}
bool recognisesStructure(const DetectionInput& input) {
  if (input.fiveFieldsEverywhere()) return input.fiveColumnStructure();
  return looksLikeStructure(dataRows(input.lines()), input.layout());
}

std::optional<SourceFormat> recognisedFormat(std::string_view bytes, const StructureLayout& layout) {
  const DetectionInput input(bytes, layout);
  for (int rank = 1;; ++rank) {
    const InputFormat* next = nullptr;
    for (const InputFormat& row : inputFormats())
      if (row.recognises != nullptr && row.detectionRank == rank) next = &row;
    if (next == nullptr) return std::nullopt;
    if (next->recognises(input)) return next->format;
  }
}

SourceFormat detectFormat(std::string_view bytes, const StructureLayout& layout) {
  return recognisedFormat(bytes, layout).value_or(SourceFormat::Native);
}

}  // namespace migrastat::formats

namespace migrastat::formats {

bool mostLinesHoldFiveFields(std::string_view bytes) {
  std::size_t lines = 0, five = 0;
  for (const TextLine& line : splitLines(bytes)) {
    if (isBlankLine(line.text) || line.text.front() == '%') continue;
    ++lines;
    if (splitWhitespace(line.text).size() == 5) ++five;
  }
  return 2 * five >= lines;
}

std::string noFormatMatches(std::string_view bytes, const std::string& command, const std::string& formatOption) {
  std::string unlikeOwn;
  for (const TextLine& line : splitLines(bytes)) {
    if (isBlankLine(line.text) || line.text.front() == '%') continue;
    const std::size_t fields = splitWhitespace(line.text).size();
    if (fields == 5) continue;
    unlikeOwn = "; line " + std::to_string(line.number) + " holds " + std::to_string(fields) +
                (fields == 1 ? " field" : " fields") + ", where the program's own format has five";
    break;
  }
  return "matches none of the formats " + command +
         " reads (tried GENEPOP, the program's own, GenAlEx and "
         "STRUCTURE with the layout options given)" +
         unlikeOwn + "; name its format with " + formatOption + ", or give the STRUCTURE layout options that match it";
}

}  // namespace migrastat::formats
