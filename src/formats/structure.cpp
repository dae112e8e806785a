// STRUCTURE: a matrix of blank-separated columns whose layout is given by the
// options, not by the file. Per row, in this order: label, population,
// pop-flag, location, phenotype, extra columns (each present or not), then
// the genotypes: two rows per individual with one allele per locus in each,
// or one row with the two alleles of a locus side by side. A first row of
// marker names may stand above, recognised by the option or by being shorter.
#include <map>

#include "formats/convert.h"
#include "formats/format_error.h"
#include "formats/text_lines.h"

namespace migrastat::formats {
namespace {

struct Row {
  int line;
  std::vector<std::string_view> cells;
};

std::string leadingDescription(const StructureLayout& layout, int& count) {
  std::string names;
  auto add = [&](bool on, const std::string& name) {
    if (!on) return;
    names += (names.empty() ? "" : ", ") + name;
    ++count;
  };
  add(layout.label, "label");
  add(layout.popData, "popdata");
  add(layout.popFlag, "popflag");
  add(layout.locData, "locdata");
  add(layout.phenotype, "phenotype");
  if (layout.extraColumns > 0) {
    names += (names.empty() ? "" : ", ") + std::to_string(layout.extraColumns) + " extra";
    count += layout.extraColumns;
  }
  return names.empty() ? "none" : names;
}

}  // namespace

ImportedData readStructure(std::string_view bytes, const std::string& fileName, const StructureLayout& layout) {
  std::vector<Row> rows;
  for (const TextLine& line : splitLines(bytes))
    if (!isBlankLine(line.text)) rows.push_back({line.number, splitWhitespace(line.text)});
  if (rows.empty()) throw FormatError(fileName, 0, "the file holds no rows");

  int leading = 0;
  const std::string leadingNames = leadingDescription(layout, leading);
  const char* rowLayout = layout.oneRow ? "one row per individual, two columns per locus (--one-row)"
                                        : "two rows per individual, one column per locus";
  auto expectation = [&] {
    return "the options expect " + std::to_string(leading) + " leading column" + (leading == 1 ? "" : "s") + " (" +
           leadingNames + ") and then " + rowLayout;
  };

  // Marker names: announced, or a first row shorter than the second.
  std::vector<std::string_view> markers;
  std::size_t first = 0;
  if (layout.markerNames || (rows.size() > 1 && rows[0].cells.size() < rows[1].cells.size())) {
    markers = rows[0].cells;
    first = 1;
  }
  if (first == rows.size()) throw FormatError(fileName, 0, "the file holds marker names but no individuals");

  const std::size_t width = rows[first].cells.size();
  for (std::size_t r = first; r < rows.size(); ++r)
    if (rows[r].cells.size() != width)
      throw FormatError(fileName, rows[r].line,
                        "this row has " + std::to_string(rows[r].cells.size()) + " columns but line " +
                            std::to_string(rows[first].line) + " has " + std::to_string(width) +
                            "; every row must have the same number");
  const std::size_t lead = static_cast<std::size_t>(leading);
  if (width <= lead || (layout.oneRow && (width - lead) % 2 != 0))
    throw FormatError(fileName, rows[first].line,
                      "each row has " + std::to_string(width) + " columns, which does not fit: " + expectation());
  const std::size_t nLoci = layout.oneRow ? (width - lead) / 2 : width - lead;
  if (!markers.empty() && markers.size() != nLoci)
    throw FormatError(fileName, rows[0].line,
                      "the marker-name row has " + std::to_string(markers.size()) + " names but each row has " +
                          std::to_string(width) + " columns, which gives " + std::to_string(nLoci) + " loci: " +
                          expectation());
  const std::size_t rowsPerIndividual = layout.oneRow ? 1 : 2;
  if ((rows.size() - first) % rowsPerIndividual != 0)
    throw FormatError(fileName, rows.back().line,
                      "this last row has no second row; " + expectation() + " (--one-row if one row holds both)");

  ImportedData data;
  for (std::size_t l = 0; l < nLoci; ++l)
    data.loci.push_back(markers.empty() ? "locus" + std::to_string(l + 1) : std::string(markers[l]));

  std::map<std::string, int, std::less<>> populationIndex;
  const std::size_t popColumn = layout.label ? 1 : 0;
  for (std::size_t r = first; r < rows.size(); r += rowsPerIndividual) {
    const Row& row = rows[r];
    ImportedIndividual ind;
    ind.line = row.line;
    ind.name = layout.label ? std::string(row.cells[0]) : std::to_string(data.individuals.size() + 1);
    const std::string population = layout.popData ? std::string(row.cells[popColumn]) : "1";
    if (!layout.oneRow) {
      const Row& second = rows[r + 1];
      for (std::size_t c = 0; c < (layout.label ? 1u : 0u) + (layout.popData ? 1u : 0u); ++c)
        if (second.cells[c] != row.cells[c])
          throw FormatError(fileName, second.line,
                            "the second row of individual " + ind.name + " has " + std::string(second.cells[c]) +
                                " where the first has " + std::string(row.cells[c]) + " (" +
                                (layout.label && c == 0 ? "label" : "popdata") + "); " + expectation());
    }
    auto [it, added] = populationIndex.try_emplace(population, static_cast<int>(data.populations.size()));
    if (added) data.populations.push_back(population);
    ind.population = it->second;
    for (std::size_t l = 0; l < nLoci; ++l) {
      const std::string_view a = layout.oneRow ? row.cells[lead + 2 * l] : row.cells[lead + l];
      const std::string_view b = layout.oneRow ? row.cells[lead + 2 * l + 1] : rows[r + 1].cells[lead + l];
      if (a == layout.missing || b == layout.missing)
        ind.genotypes.push_back({});
      else
        ind.genotypes.push_back({std::string(a), std::string(b)});
    }
    data.individuals.push_back(std::move(ind));
  }
  return data;
}

}  // namespace migrastat::formats
