#pragma once
// A VCF or BCF read straight into the genotype reader's tables, for a run.
#include <string>
#include <string_view>
#include <vector>

#include "data/genotype_reader.h"
#include "formats/convert.h"

namespace migrastat::formats {

// The VCF or BCF held in memory (plain or bgzipped) with the population map
// and --pop-names of options, read into the tables that readGenotypeText
// gives for the text convertGenotypeText writes of it: the same individuals,
// populations and loci under the same names, in the same order, the same
// allele numbering and missing genotypes, without that text ever being
// held. Every fault is refused with the message the conversion gives; the
// notices are the conversion's (samples left out, names changed).
GenotypeFileContents readVcfContents(std::string_view bytes, const std::string& fileName, const ConvertOptions& options,
                                     std::vector<std::string>& notices);
// The same with the population map already read (options.populationMap is
// not looked at).
GenotypeFileContents readVcfContents(std::string_view bytes, const std::string& fileName, const PopulationMap& map,
                                     const ConvertOptions& options, std::vector<std::string>& notices);

}  // namespace migrastat::formats
