#pragma once
// The reader of the genotype file: its working tables, the short-line check,
// the reading passes and the transfer into the fixed tables.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/genotype_data.h"

namespace migrastat {

// An allele field as the reader codes it: a 0-based allele number of the
// locus, or one of the missing codes exactly as it was written.
enum MissingCode : std::int32_t { kMissing0 = -1, kMissing00 = -2, kMissing000 = -3 };
inline bool isMissingCode(std::int32_t allele) { return allele < 0; }
const char* missingCodeText(std::int32_t code);

// The reader's working tables. Sized by what the file holds, not by the
// capacities, so a file beyond them is read, echoed and refused without any
// store outside the fixed tables.
struct GenotypeFileContents {
  GenotypeLabels labels;
  int nIndividuals = 0;
  int nPops = 0;
  int nLoci = 0;
  std::vector<int> nAlleles;                        // [1..nLoci]
  std::vector<int> populationOf;                    // [1..nIndividuals]: population of the latest line
  std::vector<std::int32_t> pairs;                  // [(i * (nLoci + 1) + l) * 2 + slot]
  std::vector<std::uint8_t> lineRead;               // [i * (nLoci + 1) + l]
  std::vector<std::uint8_t> missing;                // [i * (nLoci + 1) + l]
  std::vector<std::vector<int>> populationMembers;  // [1..nPops], increasing

  std::size_t cell(int i, int l) const {
    return static_cast<std::size_t>(i) * static_cast<std::size_t>(nLoci + 1) + static_cast<std::size_t>(l);
  }
  std::int32_t allele(int i, int l, int slot) const { return pairs[cell(i, l) * 2 + slot]; }
  int missingCount() const;
};

// Physical line number (1-based) of the first data line that holds one to
// four fields, or 0 when every data line holds five or more.
int findShortDataLineOfText(std::string_view bytes);
// The same line, and whether it is a line of five fields or more that is
// longer than the 255 characters of a piece (the short piece is then what
// follows the 255th, or a first piece whose labels fill it).
struct ShortDataLine {
  int line = 0;
  bool longerThanPiece = false;
};
ShortDataLine findShortDataLine(std::string_view bytes);

// Reads the bytes of a whole file (GenotypeFile::readAll): labels numbered in order of first appearance, the
// allele pairs, missing flags (either field a missing code, or no line for the
// individual at a locus) and the population lists.
GenotypeFileContents readGenotypeText(std::string_view bytes);

// The four kinds of log-pane lines of the reader, in order.
std::vector<std::string> readerLogLines(const GenotypeFileContents& contents);

// The first capacity the data exceed: what, how many the data hold and the
// most the tables take (for alleles, the locus and its label).
struct CapacityExcess {
  enum class Kind { Individuals, Populations, Loci, Alleles };
  Kind kind = Kind::Individuals;
  int count = 0;
  int most = 0;
  int locus = 0;
  std::string locusLabel;
  // Its line of the report, which is also the run's message.
  std::string reportLine() const;
};
std::optional<CapacityExcess> firstCapacityExcess(const GenotypeFileContents& contents);

// The report line of the first capacity the data exceed, if any.
std::optional<std::string> capacityExcess(const GenotypeFileContents& contents);

// Counts, sampled populations, observed genotypes and missing flags into the
// fixed tables; the label tables move into data. Only after capacityExcess.
void transferGenotypes(GenotypeFileContents&& contents, GenotypeData& data);
// The same, the label tables copied.
void transferGenotypes(const GenotypeFileContents& contents, GenotypeData& data);

}  // namespace migrastat
