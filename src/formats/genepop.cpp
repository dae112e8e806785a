// GENEPOP: a free title line; locus names up to the first Pop line, one per
// line or comma-separated; then populations, each opened by a Pop line, of
// individuals written "name, genotype genotype ...". A genotype is 4 digits
// (two 2-digit alleles) or 6 digits (two 3-digit alleles), decided token by
// token; an allele of zeros makes the whole genotype missing.
#include "formats/convert.h"
#include "formats/format_error.h"
#include "formats/text_lines.h"

namespace migrastat::formats {
namespace {

// Called on halves of 2 or 3 digits; "00" and "000" both mean a missing allele.
bool allZeros(std::string_view allele) { return allele.find_first_not_of('0') == std::string_view::npos; }

std::string tooFew(const ImportedIndividual& individual, std::size_t nLoci) {
  return "individual " + individual.name + " has " + std::to_string(individual.genotypes.size()) + " of its " +
         std::to_string(nLoci) + " genotypes";
}

}  // namespace

// Reads the locus names up to the first Pop line, then walks the remaining lines with current as
// its state: the individual whose genotypes are being filled, or null after a Pop line. An
// individual may spread over several lines until it has one genotype per locus.
ImportedData readGenepop(std::string_view bytes, const std::string& fileName) {
  const std::vector<TextLine> lines = splitLines(bytes);
  if (lines.empty()) throw FormatError(fileName, 0, "the file is empty");
  ImportedData data;

  // Line 1 is the title, whatever it holds.
  std::size_t at = 1;
  for (; at < lines.size() && !isPopLine(lines[at].text); ++at) {
    const std::string_view text = trim(lines[at].text);
    if (text.empty()) continue;
    std::size_t start = 0;
    // With no comma left, comma is the text's size, so start ends one past it and the loop stops.
    // Empty names, as after a trailing comma, are skipped.
    while (start <= text.size()) {
      std::size_t comma = text.find(',', start);
      if (comma == std::string_view::npos) comma = text.size();
      const std::string_view name = trim(text.substr(start, comma - start));
      if (!name.empty()) data.loci.emplace_back(name);
      start = comma + 1;
    }
  }
  if (at == lines.size())
    throw FormatError(fileName, 0, "no Pop line: a GENEPOP file needs one before each population");
  if (data.loci.empty()) throw FormatError(fileName, lines[at].number, "no locus names before the first Pop line");

  const std::size_t nLoci = data.loci.size();
  int popLine = 0;
  // Individuals are appended in population order, so the last one tells whether the newest
  // population has any. It has to run before the next population is added; popLine is 0 until the
  // first Pop line.
  auto closePopulation = [&] {
    if (popLine && (data.individuals.empty() ||
                    data.individuals.back().population != static_cast<int>(data.populations.size()) - 1))
      throw FormatError(fileName, popLine, "the population opened here has no individuals");
  };
  ImportedIndividual* current = nullptr;
  for (; at < lines.size(); ++at) {
    const TextLine& line = lines[at];
    if (isBlankLine(line.text)) continue;
    std::string_view genotypes;
    // Only an incomplete individual takes a line without a comma. Once it is complete, such a line
    // is refused below as neither an individual nor a Pop line.
    if (current && current->genotypes.size() < nLoci && line.text.find(',') == std::string_view::npos &&
        !isPopLine(line.text)) {
      genotypes = line.text;  // the individual continues on this line
    } else {
      if (current && current->genotypes.size() < nLoci)
        throw FormatError(fileName, current->line, tooFew(*current, nLoci));
      current = nullptr;
      if (isPopLine(line.text)) {
        closePopulation();
        popLine = line.number;
        data.populations.emplace_back();
        continue;
      }
      const std::size_t comma = line.text.find(',');
      if (comma == std::string_view::npos)
        throw FormatError(fileName, line.number,
                          "expected an individual (a name and a comma, then the genotypes) or a Pop line");
      // The loop starts on a Pop line, so a population exists by now and the index is at least 0.
      data.individuals.push_back({std::string(trim(line.text.substr(0, comma))),
                                  static_cast<int>(data.populations.size()) - 1,
                                  line.number,
                                  {}});
      // push_back may move the individuals, so the pointer is taken afresh after each one.
      current = &data.individuals.back();
      genotypes = line.text.substr(comma + 1);
    }
    for (std::string_view token : splitWhitespace(genotypes)) {
      // Tested before the push, so an individual never holds more than nLoci genotypes.
      if (current->genotypes.size() == nLoci)
        throw FormatError(fileName, line.number,
                          "individual " + current->name + " has more genotypes than the " + std::to_string(nLoci) +
                              " loci the file names");
      if (!allDigits(token) || (token.size() != 4 && token.size() != 6))
        throw FormatError(
            fileName, line.number,
            "genotype \"" + std::string(token) + "\" of individual " + current->name + " is not 4 or 6 digits");
      // The halves are the two alleles, kept as text with their zeros: "0102" gives "01" and "02",
      // "120124" gives "120" and "124". "0100" is missing as a whole.
      const std::size_t half = token.size() / 2;
      const std::string_view first = token.substr(0, half), second = token.substr(half);
      if (allZeros(first) || allZeros(second))
        current->genotypes.push_back({});
      else
        current->genotypes.push_back({std::string(first), std::string(second)});
    }
  }
  // The end of the file closes the last individual and population as a Pop line would.
  if (current && current->genotypes.size() < nLoci) throw FormatError(fileName, current->line, tooFew(*current, nLoci));
  closePopulation();
  return data;
}

}  // namespace migrastat::formats
