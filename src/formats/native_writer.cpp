// The program's own genotype text from imported data. The reader of that text
// splits fields at blanks and tabs, takes a line starting with '%' as a
// comment, cuts lines after 255 characters, reads the alleles 0, 00 and 000
// as missing, and merges equal labels. Names are changed so that none of that
// alters the data:
//   - blanks, tabs and line breaks in a name become '_';
//   - an empty individual name becomes "unnamed", an empty locus name
//     "locus" and its number; an individual name starting with '%', or one
//     that would make its lines look like the Pop lines of a GENEPOP file
//     ("pop", "POP"), or that starts with a byte order mark (dropped from the
//     start of a file) or as a VCF or BCF file does ("##fileformat=VCF",
//     "BCF\2", gzip's magic; the file would be detected as one), gets '_' in
//     front;
//   - a name that an earlier individual (locus, population) already has gets
//     "_2", "_3", ...: the smallest number that makes a name not otherwise
//     in the file;
//   - a population without a name (GENEPOP's) is named Pop and its number in
//     file order: Pop1, Pop2, ...
#include <set>

#include "formats/convert.h"
#include "formats/format_error.h"
#include "formats/text_lines.h"

namespace migrastat::formats {
namespace {

std::string usable(std::string_view name) {
  std::string out(name);
  for (char& c : out)
    if (isSpace(c) || c == '\n') c = '_';  // a line feed only --pop-names can hold
  return out;
}

bool isMissingLabel(const std::string& allele) { return allele == "0" || allele == "00" || allele == "000"; }

// Gives every repeat of a name a numbered suffix; returns how many names
// differ from the raw ones.
int makeUnique(std::vector<std::string>& names, const std::vector<std::string>& raw) {
  const std::set<std::string> asGiven(names.begin(), names.end());
  std::set<std::string> used;
  int changed = 0;
  for (std::size_t k = 0; k < names.size(); ++k) {
    if (used.count(names[k])) {
      for (int n = 2;; ++n) {
        std::string candidate = names[k] + "_" + std::to_string(n);
        if (!used.count(candidate) && !asGiven.count(candidate)) {
          names[k] = std::move(candidate);
          break;
        }
      }
    }
    used.insert(names[k]);
    if (names[k] != raw[k]) ++changed;
  }
  return changed;
}

std::string renamedNotice(int changed, std::size_t total, const char* singular, const char* plural, const char* rules) {
  return "renamed " + std::to_string(changed) + " of " + std::to_string(total) + " " +
         (total == 1 ? singular : plural) + " (" + rules + ")";
}

}  // namespace

NativeNames nativeNames(const ImportedData& data, const std::string& fileName,
                        const std::vector<std::string>& populationNames) {
  NativeNames result;

  std::vector<std::string> rawIndividuals;
  std::vector<std::string>& individuals = result.individuals;
  for (const ImportedIndividual& ind : data.individuals) {
    rawIndividuals.push_back(ind.name);
    std::string name = usable(ind.name);
    if (name.empty()) name = "unnamed";
    if (name.front() == '%' || isPopLine(name) || name.rfind("\xEF\xBB\xBF", 0) == 0 ||
        name.rfind("##fileformat=VCF", 0) == 0 || name.rfind("BCF\2", 0) == 0 || name.rfind("\x1f\x8b", 0) == 0)
      name.insert(name.begin(), '_');
    individuals.push_back(std::move(name));
  }
  if (int changed = makeUnique(individuals, rawIndividuals))
    result.notices.push_back(renamedNotice(changed, individuals.size(), "individual", "individuals",
                                           "blanks become _, an empty name becomes unnamed, a repeated name gets "
                                           "_2, _3, ... in file order"));

  std::vector<std::string>& loci = result.loci;
  for (std::size_t l = 0; l < data.loci.size(); ++l) {
    std::string name = usable(data.loci[l]);
    if (name.empty()) name = "locus" + std::to_string(l + 1);
    loci.push_back(std::move(name));
  }
  if (int changed = makeUnique(loci, data.loci))
    result.notices.push_back(renamedNotice(changed, loci.size(), "locus", "loci",
                                           "blanks become _, an empty name becomes locus and its number, a "
                                           "repeated name gets _2, _3, ..."));

  std::vector<std::string>& populations = result.populations;
  if (!populationNames.empty()) {
    if (populationNames.size() != data.populations.size())
      throw FormatError(fileName, 0,
                        "--pop-names gives " + std::to_string(populationNames.size()) + " name" +
                            (populationNames.size() == 1 ? "" : "s") + " but the file holds " +
                            std::to_string(data.populations.size()) + " populations");
    std::set<std::string> seen;
    for (const std::string& given : populationNames) {
      std::string name = usable(trim(given));
      if (name.empty()) throw FormatError(fileName, 0, "--pop-names holds an empty name");
      if (!seen.insert(name).second) throw FormatError(fileName, 0, "--pop-names repeats the name " + name);
      populations.push_back(std::move(name));
    }
  } else {
    std::vector<std::string> raw = data.populations;
    bool named = true;
    for (std::size_t p = 0; p < data.populations.size(); ++p) {
      if (data.populations[p].empty()) {
        raw[p] = "Pop" + std::to_string(p + 1);
        named = false;
      }
      populations.push_back(usable(raw[p]));
    }
    const int changed = makeUnique(populations, raw);
    if (changed && named)
      result.notices.push_back(renamedNotice(changed, populations.size(), "population", "populations",
                                             "blanks become _, a repeated name gets _2, _3, ..."));
  }
  return result;
}

std::string genotypeLineTooLong(const std::string& individual, const std::string& locus, std::size_t length) {
  return "the genotype line of individual " + individual + " at locus " + locus + " would be " +
         std::to_string(length) + " characters long; the genotype format takes at most " +
         std::to_string(kLongestGenotypeLine);
}

Conversion writeNative(ImportedData data, const std::string& fileName,
                       const std::vector<std::string>& populationNames) {
  NativeNames names = nativeNames(data, fileName, populationNames);
  Conversion result;
  result.notices = std::move(names.notices);
  const std::vector<std::string>& individuals = names.individuals;
  const std::vector<std::string>& loci = names.loci;
  const std::vector<std::string>& populations = names.populations;

  std::string& text = result.text;
  for (std::size_t i = 0; i < data.individuals.size(); ++i) {
    const ImportedIndividual& ind = data.individuals[i];
    const std::string prefix = individuals[i] + " " + populations[static_cast<std::size_t>(ind.population)] + " ";
    for (std::size_t l = 0; l < loci.size(); ++l) {
      const ImportedGenotype& g = ind.genotypes[l];
      std::string line = prefix + loci[l] + " ";
      if (g.missing() || g.second.empty()) {
        line += "0 0";
      } else {
        const std::string first = usable(g.first), second = usable(g.second);
        for (const std::string* allele : {&first, &second})
          if (isMissingLabel(*allele))
            throw FormatError(fileName, ind.line,
                              "allele " + *allele + " of individual " + individuals[i] + " at locus " + loci[l] +
                                  " would read as missing data in the genotype format");
        line += first + " " + second;
      }
      if (line.size() > kLongestGenotypeLine)
        throw FormatError(fileName, ind.line, genotypeLineTooLong(individuals[i], loci[l], line.size()));
      text += line;
      text += '\n';
    }
  }
  return result;
}

}  // namespace migrastat::formats
