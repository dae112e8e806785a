#pragma once
// The fixed-size tables of the data a run reads: individuals, labels and
// counts, within the capacities.
#include <cstdint>
#include <memory>
#include <vector>

#include "data/label_table.h"

namespace migrastat {

// Table sizes. Index 0 of every table indexed by individual, population or
// locus is never used, so the capacities are one less: 5999 individuals,
// 19 populations, 34 loci; alleles count from 0, up to 40 per locus.
constexpr int kIndividualRows = 6000;
constexpr int kPopulationRows = 20;
constexpr int kLocusRows = 35;
constexpr int kAlleleSlots = 40;

struct Individual {
  std::int32_t genotype[kLocusRows][2];  // 0-based allele numbers, file order
  std::int32_t sourcePop;                // M
  std::int32_t migrantTime;              // t: 0, 1 or 2
  std::int32_t sampledPop;               // S
};

// Labels of the current run's file, in order of first appearance.
struct GenotypeLabels {
  LabelTable individualLabels;
  LabelTable populationLabels;
  LabelTable locusLabels;
  std::vector<LabelTable> alleleLabels;  // [1..nLoci]; entry 0 unused
};

// What a run learns from the genotype file: fixed-size tables, built by each
// run (zero beyond the counts, and never read there).
struct GenotypeData {
  std::int32_t nIndividuals = 0;
  std::int32_t nPops = 0;
  std::int32_t nLoci = 0;
  std::int32_t nAlleles[kLocusRows] = {};
  std::int32_t nMissingGenotypes = 0;

  Individual individuals[kIndividualRows] = {};
  std::int32_t missingGenotype[kIndividualRows][kLocusRows] = {};
  std::int32_t hasMissing[kIndividualRows] = {};

  std::unique_ptr<GenotypeLabels> labels;  // created by each run's reader
};

}  // namespace migrastat
