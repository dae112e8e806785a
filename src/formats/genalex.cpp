// GenAlEx, as its spreadsheets are exported to CSV or TSV: row 1 holds the
// number of loci, of samples and of populations, then each population's
// size; row 2 the title and, from the fourth cell, the population names;
// row 3 the column titles, a locus name above the first of its two columns;
// then one row per sample: name, population, two alleles per locus. 0 and -1
// are missing; empty cells at the end of a row are ignored.
#include <algorithm>
#include <map>

#include "formats/convert.h"
#include "formats/format_error.h"
#include "formats/text_lines.h"

namespace migrastat::formats {
namespace {

// One line that holds at least one non-empty cell, with its physical line number, so that errors
// name the right line even after blank lines were skipped.
struct Row {
  int line;
  std::vector<std::string> cells;
};

// One row's cells, trailing empty ones dropped. In CSV a cell may be quoted
// ("a, b" or "say ""hi"""), as spreadsheets write cells holding commas.
std::vector<std::string> splitCells(std::string_view text, char delimiter) {
  std::vector<std::string> cells;
  std::size_t pos = 0;
  while (true) {
    std::string cell;
    // A quote opens a quoted cell only as its very first character; after a blank, or in a
    // tab-separated file, it is ordinary text.
    if (delimiter == ',' && pos < text.size() && text[pos] == '"') {
      ++pos;
      while (pos < text.size()) {
        if (text[pos] == '"') {
          // A doubled quote stands for one quote and the cell goes on: "say ""hi""" gives say
          // "hi". A single quote ends the quoted part.
          if (pos + 1 < text.size() && text[pos + 1] == '"') {
            cell += '"';
            pos += 2;
            continue;
          }
          ++pos;
          break;
        }
        cell += text[pos++];
      }
      // Text between the closing quote and the next delimiter is kept as part of the cell. When
      // the closing quote is absent, pos is at the end of the text, and this adds nothing.
      const std::size_t end = text.find(delimiter, pos);
      cell += text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
      pos = end;
    } else {
      const std::size_t end = text.find(delimiter, pos);
      cell = text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
      pos = end;
    }
    cells.emplace_back(trim(cell));
    // npos marks the last cell and has to be tested before the increment, which would wrap it to 0
    // and start the line again. A delimiter at the very end still yields one more, empty cell,
    // dropped below.
    if (pos == std::string_view::npos) break;
    ++pos;
  }
  while (!cells.empty() && cells.back().empty()) cells.pop_back();
  return cells;
}

bool isMissing(const std::string& allele) { return allele == "0" || allele == "-1" || allele.empty(); }

}  // namespace

// Collects the non-empty rows first, then checks the header counts against the columns, reads the
// samples while numbering populations by first appearance, and last compares the totals and
// population sizes with the first row. The counts come from the file, so indexes built from them
// are checked against the cells a row really has.
ImportedData readGenalex(std::string_view bytes, const std::string& fileName) {
  std::vector<Row> rows;
  char delimiter = 0;
  for (const TextLine& line : splitLines(bytes)) {
    // Zero means not chosen yet. The first line that is not blank settles the delimiter for the
    // whole file, and a tab wins over commas in it.
    if (!delimiter) {
      if (isBlankLine(line.text)) continue;
      delimiter = line.text.find('\t') != std::string_view::npos ? '\t' : ',';
    }
    Row row{line.number, splitCells(line.text, delimiter)};
    if (!row.cells.empty()) rows.push_back(std::move(row));
  }
  if (rows.size() < 3) throw FormatError(fileName, 0, "a GenAlEx file needs its three header rows");

  const Row& counts = rows[0];
  auto number = [&](std::size_t k, const char* what) {
    // Six digits at most keep the value within the range of int for stoi below.
    if (k >= counts.cells.size() || !allDigits(counts.cells[k]) || counts.cells[k].size() > 6)
      throw FormatError(fileName, counts.line,
                        std::string("cell ") + std::to_string(k + 1) + " of the first row should be the " + what);
    return std::stoi(counts.cells[k]);
  };
  const int nLoci = number(0, "number of loci");
  const int nSamples = number(1, "number of samples");
  const int nPops = number(2, "number of populations");
  if (nLoci < 1) throw FormatError(fileName, counts.line, "the first row gives no loci");
  std::vector<int> sizes;
  for (int p = 0; p < nPops; ++p) sizes.push_back(number(3 + static_cast<std::size_t>(p), "size of a population"));

  const Row& names = rows[1];
  const Row& titles = rows[2];
  // Name and population, then two columns per locus: 3 loci make 8 columns.
  const std::size_t width = 2 + 2 * static_cast<std::size_t>(nLoci);
  if (titles.cells.size() > width)
    throw FormatError(fileName, titles.line,
                      "the column titles have " + std::to_string(titles.cells.size()) + " cells; " +
                          std::to_string(nLoci) + " loci make " + std::to_string(width) + " columns");

  // A count of loci that no row has the columns for is a wrong first row,
  // not loci that are missing everywhere.
  std::size_t widest = titles.cells.size();
  for (std::size_t r = 3; r < rows.size(); ++r) widest = std::max(widest, rows[r].cells.size());
  // A locus counts as soon as its first column is there, because an empty second cell at the end
  // of a row has been dropped: both 7 and 8 cells give 3 loci.
  const std::size_t lociWithColumns = widest > 2 ? (widest - 1) / 2 : 0;
  if (static_cast<std::size_t>(nLoci) > lociWithColumns)
    throw FormatError(fileName, counts.line,
                      "the first row gives " + std::to_string(nLoci) + " loci but no row has columns for more than " +
                          std::to_string(lociWithColumns));

  ImportedData data;
  for (int l = 0; l < nLoci; ++l) {
    const std::size_t column = 2 + 2 * static_cast<std::size_t>(l);
    // A locus without a title gets an empty name, which keeps data.loci at nLoci entries.
    data.loci.push_back(column < titles.cells.size() ? titles.cells[column] : std::string());
  }

  std::map<std::string, int> populationIndex;
  // Samples read per population, with the same indexes as data.populations.
  std::vector<int> found;
  for (std::size_t r = 3; r < rows.size(); ++r) {
    const Row& row = rows[r];
    if (row.cells.size() > width)
      throw FormatError(fileName, row.line,
                        "this row has " + std::to_string(row.cells.size()) + " cells; " + std::to_string(nLoci) +
                            " loci make " + std::to_string(width) + " columns");
    if (row.cells.size() < 2 || row.cells[1].empty())
      throw FormatError(fileName, row.line, "this sample has no population");
    ImportedIndividual ind;
    ind.line = row.line;
    ind.name = row.cells[0];
    // The size before the push is the index the new population is about to take. A known name
    // keeps its first index, so the samples of a population need not be adjacent.
    auto [it, added] = populationIndex.try_emplace(row.cells[1], static_cast<int>(data.populations.size()));
    if (added) {
      data.populations.push_back(row.cells[1]);
      found.push_back(0);
    }
    ind.population = it->second;
    ++found[static_cast<std::size_t>(it->second)];
    for (int l = 0; l < nLoci; ++l) {
      const std::size_t column = 2 + 2 * static_cast<std::size_t>(l);
      // A column past the end of the row is a trailing empty cell that was dropped, so it reads as
      // empty and therefore as missing.
      const std::string a = column < row.cells.size() ? row.cells[column] : std::string();
      const std::string b = column + 1 < row.cells.size() ? row.cells[column + 1] : std::string();
      // One missing allele makes the whole genotype missing. The empty entry is still pushed, so
      // that genotype l belongs to locus l.
      if (isMissing(a) || isMissing(b))
        ind.genotypes.push_back({});
      else
        ind.genotypes.push_back({a, b});
    }
    data.individuals.push_back(std::move(ind));
  }

  const int nRead = static_cast<int>(data.individuals.size());
  if (nRead != nSamples)
    throw FormatError(
        fileName, counts.line,
        "the first row gives " + std::to_string(nSamples) + " samples but the file holds " + std::to_string(nRead));
  // The loop below uses p itself as an index into found and data.populations, so the counts have
  // to agree before it runs.
  if (static_cast<int>(data.populations.size()) != nPops)
    throw FormatError(fileName, counts.line,
                      "the first row gives " + std::to_string(nPops) + " populations but the samples name " +
                          std::to_string(data.populations.size()));
  for (int p = 0; p < nPops; ++p) {
    const std::size_t column = 3 + static_cast<std::size_t>(p);
    const std::string name = column < names.cells.size() ? names.cells[column] : std::string();
    const auto it = name.empty() ? populationIndex.end() : populationIndex.find(name);
    if (!name.empty() && it == populationIndex.end())
      throw FormatError(fileName, names.line, "no sample belongs to population " + name + " of the second row");
    // Sizes follow the order of the second row, which may differ from that of the samples. With
    // names North, South and a South sample first, North is p = 0 but index 1, so found[1] is
    // compared with sizes[0]. A population the second row leaves unnamed is matched by position
    // instead.
    const int index = it == populationIndex.end() ? p : it->second;
    if (found[static_cast<std::size_t>(index)] != sizes[static_cast<std::size_t>(p)])
      throw FormatError(fileName, counts.line,
                        "the first row gives population " + data.populations[static_cast<std::size_t>(index)] + " " +
                            std::to_string(sizes[static_cast<std::size_t>(p)]) + " samples but the file holds " +
                            std::to_string(found[static_cast<std::size_t>(index)]));
  }
  return data;
}

}  // namespace migrastat::formats
