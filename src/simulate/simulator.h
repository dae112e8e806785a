#pragma once
// The simulator: data sets drawn from the model, with their truth file.
#include <array>
#include <ostream>
#include <string>
#include <vector>

#include "simulate/simulation_model.h"
#include "simulate/simulation_rng.h"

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
  // Drawn by simulateFromPrior: the parameters come from the prior, not the
  // request, and the ancestral frequencies are empty.
  bool fromPrior = false;
  int redraws = 0;                                            // whole draws discarded for an allele never observed
  std::vector<std::vector<double>> ancestralFrequencies;      // [locus][allele]
  std::vector<std::vector<std::vector<double>>> frequencies;  // [pop][locus][allele]
  std::vector<SimulatedIndividual> individuals;               // [1..N], population by population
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

// The smallest F that keeps every homozygote probability non-negative when
// some frequency may be as small as the simplex allows: -1/(K - 1) for the
// largest allele count K of the loci, -1 when every locus has one allele.
double inbreedingFloor(const std::vector<int>& nAlleles);

// The prior density of one population's F up to a constant, the frequencies
// integrated out: prod over loci of (1 - K phi(F))^(K - 1), with
// phi(F) = max(0, -F / (1 - F)) the floor of every frequency. 0 below the floor.
double inbreedingPriorWeight(double F, const std::vector<int>& nAlleles);

// Draws every parameter from the prior the chain targets, then the data:
//  - per population, (F, frequencies) uniform on the set where every
//    homozygote probability is non-negative (F <= 1, every frequency at
//    least phi(F)): F by rejection from the uniform on [floor, 1] with
//    acceptance inbreedingPriorWeight(F) (at most 1), then each locus's
//    frequencies phi(F) + (1 - K phi(F)) * Dirichlet(1, ..., 1);
//  - per receiving population j, m[j][j] uniform on [2/3, 1] and the rates
//    from the others (1 - m[j][j]) * Dirichlet(1, ..., 1);
//  - every individual's ancestry class and genotypes as simulateData does,
//    a genotype of its source population with the exact probabilities
//    p_a (p_a + F (1 - p_a)) and 2 p_a p_b (1 - F), F < 0 included;
//  - each genotype missing with probability model.missingFraction.
// The program knows only the alleles the file shows, so a draw in which an
// allele of some locus appears in no genotype is discarded whole (parameters
// and data) and drawn again: the data sets kept are draws of the joint law
// conditioned on an event of the data alone, so the truth of each is a draw
// of the posterior given its data, as calibration requires. The model's
// migration matrix, F and fst are ignored; throws SimulationFailure after
// kMaxPriorRedraws discarded draws.
constexpr int kMaxPriorRedraws = 10000;
SimulatedData simulateFromPrior(const SimulationModel& model);

// The model of simulateData drawn locus by locus, for data sets too large to
// hold (thousands of SNPs): the frequencies as simulateData draws them, then
// every individual's ancestry class, then one locus at a time the genotypes
// of all individuals, with the same laws. The variates come in another order
// than simulateData's, so the same seed gives other genotypes. Memory holds
// the frequencies, the individuals and one locus.
class LocusByLocusSimulation {
 public:
  explicit LocusByLocusSimulation(const SimulationModel& model);
  // The model, the frequencies and every individual's ancestry; no genotypes.
  const SimulatedData& data() const { return data_; }
  int lociDrawn() const { return locus_; }
  // The genotypes of the next locus, [1..N] in the order of the individuals
  // (entry 0 unused), valid until the next call; at most nLoci calls.
  const std::vector<std::array<int, 2>>& nextLocus();

 private:
  SimulatedData data_;
  SimulationRng rng_;
  int locus_ = 0;
  std::vector<std::array<int, 2>> genotypes_;
};

// The VCF (4.2) of a simulation drawn locus by locus, each locus drawn as it
// is written: meta-information lines (each comment a ##simulation= line), one
// sample per individual in file order, and a record per locus on
// chromosome 1 at position l with ID Loc<l>, allele a of the model being
// vcfAlleleText(a) and GT index a (0 the REF), unphased, ./. when missing.
// Writes every locus not drawn yet.
void writeVcf(std::ostream& out, LocusByLocusSimulation& simulation, const std::vector<std::string>& comments);

// Distinct base strings for allele numbers: A, C, G, T, then AA, AC, ...
std::string vcfAlleleText(int a);

// The population map of the VCF: each individual and its sampled population,
// separated by a tab, a line each after a # line naming the VCF.
void writePopulationMap(std::ostream& out, const SimulatedData& data, const std::string& vcfFile);

std::string populationLabel(int p);
std::string locusLabel(int l);
std::string alleleLabel(int a);

// The genotype file the program reads: comment lines (each kept short of the
// reader's 255 characters), then one line per individual and locus.
void writeGenotypeFile(std::ostream& out, const SimulatedData& data, const std::vector<std::string>& comments);

// The truth as JSON: settings, matrix, frequencies, F and every individual's
// true ancestry. Numbers in their shortest exact form. A population map, when
// named, follows the genotype file's name (a VCF's).
void writeTruthJson(std::ostream& out, const SimulatedData& data, const std::string& genotypeFile,
                    const std::string& populationMap = {});

}  // namespace migrastat::simulate
