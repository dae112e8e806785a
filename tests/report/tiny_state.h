#pragma once
// A small hand-built run: two sampled populations whose labels are numbers
// given in reverse order ("2" is population 1, "1" is population 2), three
// individuals, a locus with three alleles and one with two, and two missing
// genotypes. Every value can be set by a test before it records a sample.
#include <memory>
#include <string>

#include "run/run_state.h"

namespace migrastat::test {

inline void addLabels(GenotypeData& data) {
  data.labels = std::make_unique<GenotypeLabels>();
  GenotypeLabels& labels = *data.labels;
  for (const char* individual : {"ind-a", "ind-b", "ind-c"}) labels.individualLabels.add(individual);
  labels.populationLabels.add("2");
  labels.populationLabels.add("1");
  labels.locusLabels.add("Lx");
  labels.locusLabels.add("Ly");
  labels.alleleLabels.resize(3);
  for (const char* allele : {"10", "12", "14"}) labels.alleleLabels[1].add(allele);
  for (const char* allele : {"7", "8"}) labels.alleleLabels[2].add(allele);
}

inline std::unique_ptr<RunState> tinyRun() {
  auto s = RunState::create();
  GenotypeData& d = s->data;
  d.nIndividuals = 3;
  d.nPops = 2;
  d.nLoci = 2;
  d.nAlleles[1] = 3;
  d.nAlleles[2] = 2;
  addLabels(d);
  // ind-a: sampled in 1, non-migrant. ind-b: sampled in 2, migrant from 1.
  // ind-c: sampled in 2, non-migrant.
  const int sampled[] = {0, 1, 2, 2}, source[] = {0, 1, 1, 2}, time[] = {0, 0, 1, 0};
  for (int k = 1; k <= 3; ++k) {
    d.individuals[k].sampledPop = sampled[k];
    d.individuals[k].sourcePop = source[k];
    d.individuals[k].migrantTime = time[k];
    for (int l = 1; l <= 2; ++l) d.individuals[k].genotype[l][0] = d.individuals[k].genotype[l][1] = 0;
  }
  // ind-b is missing at Lx (imputed 10/14), ind-c at Ly (imputed 8/8).
  d.missingGenotype[2][1] = 1;
  d.hasMissing[2] = 1;
  d.individuals[2].genotype[1][0] = 0;
  d.individuals[2].genotype[1][1] = 2;
  d.missingGenotype[3][2] = 1;
  d.hasMissing[3] = 1;
  d.individuals[3].genotype[2][0] = 1;
  d.individuals[3].genotype[2][1] = 1;
  d.nMissingGenotypes = 2;

  ChainState& c = s->chain;
  for (int p = 1; p <= 2; ++p) {
    c.pmat[p][1][0] = 0.5;
    c.pmat[p][1][1] = 0.25;
    c.pmat[p][1][2] = 0.25;
    c.pmat[p][2][0] = 0.75;
    c.pmat[p][2][1] = 0.25;
    c.Fvalue[p] = 0;
  }
  c.migmat[1][1] = 0.875;
  c.migmat[2][1] = 0.125;
  c.migmat[1][2] = 0.25;
  c.migmat[2][2] = 0.75;
  c.logLMt = -3;
  c.logLX = -40;
  resetTallies(s->tallies);
  return s;
}

}  // namespace migrastat::test
