// The population map of a VCF or BCF: one sample and its population a line.
#include <map>

#include "formats/convert.h"
#include "formats/format_error.h"
#include "formats/genotype_files.h"
#include "formats/text_lines.h"

namespace migrastat::formats {

PopulationMap readPopulationMap(std::string_view bytes, const std::string& fileName) {
  PopulationMap map;
  map.fileName = fileName;
  // Remembers the line that first placed each sample, so that a repeat can be reported with both
  // line numbers.
  std::map<std::string, int, std::less<>> lineOf;
  for (const TextLine& line : splitLines(bytes)) {
    const std::string_view text = trim(line.text);
    // A '#' starts a comment only at the front of the trimmed line; in "s1 #a" the population is
    // "#a".
    if (text.empty() || text.front() == '#') continue;
    const std::vector<std::string_view> fields = splitWhitespace(text);
    // A name containing a blank splits into more fields, so "s1 north east" is refused with 3
    // found.
    if (fields.size() != 2)
      throw FormatError(fileName, line.number,
                        "expected a sample and its population, separated by blanks or a tab (found " +
                            std::to_string(fields.size()) + " fields)");
    // emplace leaves an existing entry alone, so on a repeat at->second is still the earlier line.
    // Repeats are refused even when the population is the same.
    const auto [at, added] = lineOf.emplace(std::string(fields[0]), line.number);
    if (!added)
      throw FormatError(
          fileName, line.number,
          "sample " + std::string(fields[0]) + " was given a population already on line " + std::to_string(at->second));
    map.entries.emplace_back(std::string(fields[0]), std::string(fields[1]));
  }
  if (map.entries.empty()) throw FormatError(fileName, 0, "the population map places no sample");
  return map;
}

PopulationMap readOptionsPopulationMap(const ConvertOptions& options, const std::string& fileName) {
  if (options.populationMap.empty())
    throw FormatError(fileName, 0,
                      "a VCF or BCF file needs a population map: --pop-map FILE, one sample and its "
                      "population per line");
  // Passing the map's own path makes its errors name the map, whereas the missing option above is
  // reported against the genotype file. The temporary bytes may go afterwards, as the entries hold
  // copies.
  return readPopulationMap(readFileBytes(options.populationMap), options.populationMap);
}

}  // namespace migrastat::formats
