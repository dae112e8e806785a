// STRUCTURE: a matrix of blank-separated columns whose layout is given by the
// options, not by the file. Per row, in this order: label, population,
// pop-flag, location, phenotype, extra columns (each present or not), then
// the genotypes: two rows per individual with one allele per locus in each,
// or one row with the two alleles of a locus side by side. A first row of
// marker names may stand above, recognised by the option or by being shorter.
#include <map>
#include <set>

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

// "locus 2 (Fca23)", "loci 1 (Fca8), 2 (Fca23)", at most four named.
std::string lociNamed(const ImportedData& data, const std::vector<std::size_t>& loci) {
  constexpr std::size_t kNamed = 4;
  std::string text = loci.size() == 1 ? "locus " : "loci ";
  for (std::size_t k = 0; k < loci.size() && k < kNamed; ++k)
    text += (k ? ", " : "") + std::to_string(loci[k] + 1) + " (" + data.loci[loci[k]] + ")";
  if (loci.size() > kNamed) text += " and " + std::to_string(loci.size() - kNamed) + " more";
  return text;
}

// What one locus of a matrix holds, as read.
struct LocusCells {
  std::set<std::string> alleles;
  std::set<std::string> firstColumn, secondColumn;  // one row: the locus' two columns
  int genotyped = 0;
  int homozygous = 0;  // of the genotyped
};

bool onlyZeroAndOne(const std::set<std::string>& values) {
  if (values.empty()) return false;
  for (const std::string& v : values)
    if (v != "0" && v != "1") return false;
  return true;
}

}  // namespace

std::vector<std::string> structureLayoutDoubts(const ImportedData& data, const StructureLayout& layout) {
  std::vector<LocusCells> loci(data.loci.size());
  for (const ImportedIndividual& ind : data.individuals)
    for (std::size_t l = 0; l < loci.size() && l < ind.genotypes.size(); ++l) {
      const ImportedGenotype& g = ind.genotypes[l];
      if (g.missing()) continue;
      LocusCells& c = loci[l];
      ++c.genotyped;
      if (g.first == g.second) ++c.homozygous;
      c.alleles.insert(g.first);
      c.alleles.insert(g.second);
      c.firstColumn.insert(g.first);
      c.secondColumn.insert(g.second);
    }
  // A column of flags: two rows per individual, the same 0 or 1 on both;
  // one row, a column of 0 and 1 alone.
  auto flags = [&layout](const LocusCells& c) {
    if (layout.oneRow) return onlyZeroAndOne(c.firstColumn) || onlyZeroAndOne(c.secondColumn);
    return onlyZeroAndOne(c.alleles) && c.homozygous == c.genotyped;
  };
  // (A locus homozygous in every individual is no such sign: real loci can
  // be, fixed for one allele in each population.)
  std::vector<std::size_t> flagLoci, singleLoci;
  for (std::size_t l = 0; l < loci.size(); ++l) {
    if (flags(loci[l]))
      flagLoci.push_back(l);
    else if (loci[l].alleles.size() == 1)
      singleLoci.push_back(l);
  }
  // Data whose every locus holds 0 and 1 (SNPs written so) are what they
  // are, not a column read out of place.
  if (flagLoci.size() == loci.size()) flagLoci.clear();

  const auto holds = [](const std::vector<std::size_t>& l) { return l.size() == 1 ? " holds " : " hold "; };
  std::vector<std::string> found;
  if (!flagLoci.empty())
    found.push_back(lociNamed(data, flagLoci) + holds(flagLoci) +
                    "nothing but 0 and 1, as a column of population flags (popflag) does");
  if (!singleLoci.empty())
    found.push_back(lociNamed(data, singleLoci) + holds(singleLoci) + "a single allele in every individual");
  if (found.empty()) return {};
  std::string doubt;
  for (std::size_t k = 0; k < found.size(); ++k) doubt += (k == 0 ? "" : ", and ") + found[k];
  int leading = 0;
  doubt += "; the file was read with the leading columns " + leadingDescription(layout, leading) + " and " +
           (layout.oneRow ? "one row per individual" : "two rows per individual") +
           ", and a STRUCTURE file does not record its layout: if a column named here is not a locus, describe "
           "the columns before the alleles with --popflag, --locdata, --phenotype, --extra-columns N, --no-label, "
           "--no-popdata or --one-row";
  return {doubt};
}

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
                          std::to_string(width) + " columns, which gives " + std::to_string(nLoci) +
                          " loci: " + expectation());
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
