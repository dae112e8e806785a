#pragma once
// The data of a foreign format before they are written as the program's own
// text.
#include <string>
#include <vector>

namespace migrastat::formats {

// What a foreign format holds, before it becomes the program's own text:
// names as the file wrote them (the writer makes them usable and unique),
// genotypes as allele labels, a missing genotype as two empty labels.
struct ImportedGenotype {
  std::string first;
  std::string second;
  bool missing() const { return first.empty(); }
};

struct ImportedIndividual {
  std::string name;
  int population = 0;                       // index into ImportedData::populations
  int line = 0;                             // where the individual starts, for messages
  std::vector<ImportedGenotype> genotypes;  // one per locus
};

struct ImportedData {
  std::vector<std::string> loci;
  // Empty names are filled in by the writer: GENEPOP populations have no
  // names and are named Pop1, Pop2, ... in file order.
  std::vector<std::string> populations;
  std::vector<ImportedIndividual> individuals;
};

}  // namespace migrastat::formats
