#pragma once
#include <cstring>

#include "data/genotype_data.h"

namespace migrastat {

// Whether two tables (Table2, Table3, std::vector) of one shape hold the same
// bytes: a bit-for-bit comparison, where == would take -0 for 0 and refuse NaN.
template <class Table>
bool sameTableBytes(const Table& a, const Table& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(*a.data())) == 0;
}

// Whether records 0..rows - 1 of two tables hold the same ancestries and
// genotypes at loci 0..loci.
inline bool sameIndividuals(const IndividualTable& a, const IndividualTable& b, int rows, int loci) {
  for (int k = 0; k < rows; ++k) {
    const Individual &x = a[k], &y = b[k];
    if (x.sourcePop != y.sourcePop || x.migrantTime != y.migrantTime || x.sampledPop != y.sampledPop) return false;
    for (int l = 0; l <= loci; ++l)
      if (x.genotype[l][0] != y.genotype[l][0] || x.genotype[l][1] != y.genotype[l][1]) return false;
  }
  return true;
}

}  // namespace migrastat
