#pragma once
#include <array>
#include <ostream>
#include <string>
#include <vector>

#include "simulate/simulation_model.h"

namespace migrastat::simulate {

// One simulated individual: where it was sampled, where its ancestry comes
// from (M, t) and an allele pair per locus, 0-based allele numbers of the
// model (-1 for both alleles of a missing genotype). Tables indexed from 1.
struct SimulatedIndividual {
  std::string label;
  int sampledPop = 0;
  int sourcePop = 0;
  int migrantTime = 0;
  std::vector<std::array<int, 2>> genotype;  // [1..nLoci]
};

struct SimulatedData {
  SimulationModel model;
  std::vector<std::vector<double>> ancestralFrequencies;            // [locus][allele]
  std::vector<std::vector<std::vector<double>>> frequencies;        // [pop][locus][allele]
  std::vector<SimulatedIndividual> individuals;                     // [1..N], population by population
};

// Draws a data set from the model the program fits. Per locus, ancestral
// frequencies are uniform on the simplex and each population's are
// Dirichlet(ancestral * (1 - fst) / fst), so that the frequencies vary around
// the ancestral ones with variance fst * p * (1 - p). An individual sampled
// in j is a non-migrant (t = 0) with probability 1 - 3 * (sum of the rates
// into j), a migrant from i (t = 1) with probability m[i][j] and a migrant's
// offspring from i (t = 2) with probability 2 * m[i][j]. Non-migrants and
// migrants carry genotypes of their source population with its inbreeding;
// a migrant's offspring one allele from i and one from j, not inbred.
SimulatedData simulateData(const SimulationModel& model);

std::string populationLabel(int p);
std::string locusLabel(int l);
std::string alleleLabel(int a);

// The genotype file the program reads: comment lines (each kept short of the
// reader's 255 characters), then one line per individual and locus.
void writeGenotypeFile(std::ostream& out, const SimulatedData& data, const std::vector<std::string>& comments);

// The truth as JSON: settings, matrix, frequencies, F and every individual's
// true ancestry. Numbers in their shortest exact form.
void writeTruthJson(std::ostream& out, const SimulatedData& data, const std::string& genotypeFile);

}  // namespace migrastat::simulate
