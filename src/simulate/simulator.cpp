/*
 * Draws simulated data sets and writes them as a genotype file, a VCF with its population map, and
 * a JSON record of the true parameters. simulateData keeps all genotypes in memory;
 * LocusByLocusSimulation draws the ancestries first and hands writeVcf one locus at a time;
 * simulateFromPrior draws the parameters too and starts over until each allele has been seen. One
 * generator feeds a run's draws in sequence, so their order is part of what a seed means.
 * Populations, loci and individuals count from 1 with entry 0 unused, alleles from 0, and -1 marks
 * a missing allele.
 */
#include "simulate/simulator.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <utility>

#include "numeric/number_format.h"
#include "simulate/simulation_rng.h"

namespace migrastat::simulate {
namespace {

// Labels sort in file order when read as text, which makes files easy to scan.
std::string padded(int n, int width) {
  std::string digits = std::to_string(n);
  if (static_cast<int>(digits.size()) < width) digits.insert(0, static_cast<std::size_t>(width) - digits.size(), '0');
  return digits;
}

// Needs F of at least 0, as F is used as a probability; negative values go through inbredGenotype.
// With two alleles at 0.5 and F = 0.2, a heterozygote comes up with probability 0.8 x 0.5 = 0.4.
std::array<int, 2> ownPopulationGenotype(SimulationRng& rng, const std::vector<double>& p, double F) {
  // With probability F both alleles are copies of one (identical by descent).
  if (rng.uniform() < F) {
    const int a = rng.categorical(p);
    return {a, a};
  }
  return {rng.categorical(p), rng.categorical(p)};
}

std::array<int, 2> offspringGenotype(SimulationRng& rng, const std::vector<double>& source,
                                     const std::vector<double>& sampled) {
  const int a = rng.categorical(source), b = rng.categorical(sampled);
  // The file does not tell which allele came from which parent.
  return rng.uniform() < 0.5 ? std::array<int, 2>{a, b} : std::array<int, 2>{b, a};
}

std::string quoted(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

template <typename T, typename F>
std::string list(const std::vector<T>& values, std::size_t from, F format) {
  std::string out = "[";
  for (std::size_t k = from; k < values.size(); ++k) {
    if (k > from) out += ", ";
    out += format(values[k]);
  }
  return out + "]";
}

}  // namespace

std::string populationLabel(int p) { return "Pop" + std::to_string(p); }
std::string locusLabel(int l) { return "Loc" + std::to_string(l); }
// Microsatellite-like sizes, two bases apart.
std::string alleleLabel(int a) { return std::to_string(100 + 2 * a); }

namespace {

// The ancestral frequencies of every locus, then every population's.
void drawFrequencies(SimulationRng& rng, SimulatedData& data) {
  const SimulationModel& model = data.model;
  const int P = model.nPops, L = model.nLoci;
  // fst = 0.1 gives 9: an ancestral frequency of 0.5 becomes a concentration of 4.5, and a
  // population's frequency varies around the ancestral p with variance p (1 - p) / (9 + 1), which
  // is fst p (1 - p).
  const double concentration = (1 - model.fst) / model.fst;

  data.ancestralFrequencies.assign(static_cast<std::size_t>(L) + 1, {});
  for (int l = 1; l <= L; ++l)
    data.ancestralFrequencies[l] = rng.dirichlet(std::vector<double>(static_cast<std::size_t>(model.nAlleles[l]), 1.0));
  data.frequencies.assign(static_cast<std::size_t>(P) + 1,
                          std::vector<std::vector<double>>(static_cast<std::size_t>(L) + 1));
  for (int p = 1; p <= P; ++p)
    for (int l = 1; l <= L; ++l) {
      // A copy, because the scaling is done in place and the ancestral frequencies are still
      // needed by the other populations and the truth file.
      std::vector<double> alpha = data.ancestralFrequencies[l];
      for (double& a : alpha) a *= concentration;
      data.frequencies[p][l] = rng.dirichlet(alpha);
    }
}

int labelWidth(const SimulationModel& model) {
  int width = 3;
  for (int p = 1; p <= model.nPops; ++p)
    width = std::max(width, static_cast<int>(std::to_string(model.nIndividuals[p]).size()));
  return width;
}

// Ancestry classes of an individual sampled in j, with their weights: (j, 0),
// then (i, 1) and (i, 2) for every other population i.
struct AncestryClasses {
  // weights[k] belongs to classes[k], so the two lists must be extended together.
  std::vector<std::pair<int, int>> classes;
  std::vector<double> weights;
};
AncestryClasses ancestryClasses(const SimulationModel& model, int j) {
  AncestryClasses c;
  c.classes = {{j, 0}};
  double intoJ = 0;
  for (int i = 1; i <= model.nPops; ++i)
    if (i != j) intoJ += model.migmat[i][j];
  // With rates into j adding up to 0.02 this is 0.94, beside 0.02 for migrants and 0.04 for their
  // offspring, 1 in all. A column at its 1/3 limit can round it to just below 0, and categorical
  // passes over such a weight.
  c.weights = {1 - 3 * intoJ};
  for (int i = 1; i <= model.nPops; ++i) {
    if (i == j) continue;
    c.classes.push_back({i, 1});
    c.weights.push_back(model.migmat[i][j]);
    c.classes.push_back({i, 2});
    c.weights.push_back(2 * model.migmat[i][j]);
  }
  return c;
}

// The genotype at locus l of an individual of ancestry (M, t) sampled in S,
// missing with the model's fraction.
std::array<int, 2> drawGenotype(SimulationRng& rng, const SimulatedData& data, const SimulatedIndividual& ind, int l) {
  const SimulationModel& model = data.model;
  const int M = ind.sourcePop, S = ind.sampledPop;
  // Times 0 and 1 share a branch: a non-migrant has M equal to S, and a migrant carries the
  // frequencies and F of its source.
  std::array<int, 2> g = ind.migrantTime == 2 ? offspringGenotype(rng, data.frequencies[M][l], data.frequencies[S][l])
                                              : ownPopulationGenotype(rng, data.frequencies[M][l], model.Fvalue[M]);
  // The genotype is drawn before it is blanked, and the extra variate is used up only when a
  // fraction is set.
  if (model.missingFraction > 0 && rng.uniform() < model.missingFraction) g = {-1, -1};
  return g;
}

}  // namespace

namespace {

// Individual k of population j, its label and its ancestry drawn from the
// classes of j (one variate).
SimulatedIndividual sampledIndividual(SimulationRng& rng, const AncestryClasses& c, int j, int k, int width) {
  SimulatedIndividual ind;
  ind.label = populationLabel(j) + "_" + padded(k, width);
  ind.sampledPop = j;
  const auto [M, t] = c.classes[static_cast<std::size_t>(rng.categorical(c.weights))];
  ind.sourcePop = M;
  ind.migrantTime = t;
  return ind;
}

}  // namespace

// Each individual's ancestry is followed at once by its genotypes. LocusByLocusSimulation draws in
// another order, so one seed gives both the same frequencies but not the same data.
SimulatedData simulateData(const SimulationModel& model) {
  SimulatedData data;
  data.model = model;
  SimulationRng rng(model.seed);
  const int P = model.nPops, L = model.nLoci;
  drawFrequencies(rng, data);
  const int width = labelWidth(model);

  data.individuals.resize(1);
  for (int j = 1; j <= P; ++j) {
    const AncestryClasses c = ancestryClasses(model, j);
    for (int k = 1; k <= model.nIndividuals[j]; ++k) {
      SimulatedIndividual ind = sampledIndividual(rng, c, j, k, width);
      ind.genotype.resize(static_cast<std::size_t>(L) + 1);
      for (int l = 1; l <= L; ++l) ind.genotype[l] = drawGenotype(rng, data, ind, l);
      data.individuals.push_back(std::move(ind));
    }
  }
  return data;
}

// Ancestries are settled before the first locus, so only one locus's genotypes are held at a time,
// in genotypes_; the genotype member of each individual is left unfilled.
LocusByLocusSimulation::LocusByLocusSimulation(const SimulationModel& model) : rng_(model.seed) {
  data_.model = model;
  drawFrequencies(rng_, data_);
  const int width = labelWidth(model);
  data_.individuals.resize(1);
  for (int j = 1; j <= model.nPops; ++j) {
    const AncestryClasses c = ancestryClasses(model, j);
    for (int k = 1; k <= model.nIndividuals[j]; ++k) {
      data_.individuals.push_back(sampledIndividual(rng_, c, j, k, width));
    }
  }
  genotypes_.resize(data_.individuals.size());
}

// Refills and returns the one buffer, so a caller must finish with a locus before asking for the
// next. Entry 0 is not filled. Asking for more than nLoci loci throws.
const std::vector<std::array<int, 2>>& LocusByLocusSimulation::nextLocus() {
  if (locus_ >= data_.model.nLoci) throw std::logic_error("every locus has been drawn");
  ++locus_;
  for (std::size_t i = 1; i < data_.individuals.size(); ++i)
    genotypes_[i] = drawGenotype(rng_, data_, data_.individuals[i], locus_);
  return genotypes_;
}

std::string vcfAlleleText(int a) {
  static constexpr char kBases[] = "ACGT";
  // Strings of one base for 0..3, of two for the next 16, and so on.
  std::size_t length = 1;
  // first is the number of the first string of the current length. For a = 6 the loop stops at
  // length 2 with first = 4, which leaves 2 and the text AG; 19 gives TT and 20 gives AAA.
  long long first = 0, count = 4;
  while (a >= first + count) {
    first += count;
    count *= 4;
    ++length;
  }
  long long rest = a - first;
  std::string text(length, 'A');
  for (std::size_t k = length; k-- > 0; rest /= 4) text[k] = kBases[rest % 4];
  return text;
}

// Draws the genotypes as it writes, so simulation is used up afterwards, and loci drawn before the
// call would not be written.
void writeVcf(std::ostream& out, LocusByLocusSimulation& simulation, const std::vector<std::string>& comments) {
  const SimulatedData& data = simulation.data();
  const SimulationModel& m = data.model;
  out << "##fileformat=VCFv4.2\n";
  out << "##source=migrastat-cli simulate\n";
  for (const std::string& c : comments) out << "##simulation=" << c << '\n';
  out << "##contig=<ID=1,length=" << m.nLoci << ">\n";
  out << "##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n";
  out << "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT";
  for (std::size_t i = 1; i < data.individuals.size(); ++i) out << '\t' << data.individuals[i].label;
  out << '\n';

  // A record is made in one string and written at once: 1,000 samples at
  // 10,000 loci are written in well under a second.
  std::string line;
  line.reserve(64 + 4 * data.individuals.size());
  auto appendIndex = [&line](int a) {
    if (a < 10)
      line += static_cast<char>('0' + a);
    else
      line += std::to_string(a);
  };
  while (simulation.lociDrawn() < m.nLoci) {
    const std::vector<std::array<int, 2>>& genotypes = simulation.nextLocus();
    // Read after nextLocus, which raises the count, so l is the number of the locus just drawn; it
    // also serves as POS, within the contig length given in the header.
    const int l = simulation.lociDrawn();
    line.assign("1\t");
    line.append(std::to_string(l)).append("\t").append(locusLabel(l)).append("\t").append(vcfAlleleText(0));
    line += '\t';
    if (m.nAlleles[l] == 1) line += '.';
    for (int a = 1; a < m.nAlleles[l]; ++a) {
      if (a > 1) line += ',';
      line.append(vcfAlleleText(a));
    }
    line += "\t.\t.\t.\tGT";
    for (std::size_t i = 1; i < genotypes.size(); ++i) {
      const auto [a, b] = genotypes[i];
      line += '\t';
      // Testing a alone is enough: drawGenotype blanks both alleles or neither.
      if (a < 0) {
        line += "./.";
        continue;
      }
      appendIndex(a);
      line += '/';
      appendIndex(b);
    }
    line += '\n';
    out.write(line.data(), static_cast<std::streamsize>(line.size()));
  }
}

void writePopulationMap(std::ostream& out, const SimulatedData& data, const std::string& vcfFile) {
  out << "# the population of each sample of " << vcfFile << '\n';
  for (std::size_t i = 1; i < data.individuals.size(); ++i)
    out << data.individuals[i].label << '\t' << populationLabel(data.individuals[i].sampledPop) << '\n';
}

// The locus with the most alleles sets the tightest bound: 5 alleles give -1/4, 2 give -1. Without
// a locus of two or more alleles the floor is -1, avoiding a division by 0.
double inbreedingFloor(const std::vector<int>& nAlleles) {
  int largest = 1;
  for (std::size_t l = 1; l < nAlleles.size(); ++l) largest = std::max(largest, nAlleles[l]);
  return largest > 1 ? -1.0 / (largest - 1) : -1.0;
}

double inbreedingPriorWeight(double F, const std::vector<int>& nAlleles) {
  if (F < inbreedingFloor(nAlleles) || F > 1) return 0;
  // phi is the least frequency an allele may have at this F: p + F (1 - p) is at least 0 exactly
  // when p is at least -F / (1 - F).
  const double phi = F < 0 ? -F / (1 - F) : 0;
  double weight = 1;
  for (std::size_t l = 1; l < nAlleles.size(); ++l) {
    const int K = nAlleles[l];
    // The share of a locus's frequency sets in which all K frequencies reach phi. K = 3 and F =
    // -0.25 give phi = 0.2 and (1 - 0.6)^2 = 0.16; an F of 0 or more gives 1, and a locus of one
    // allele does not change the weight.
    weight *= std::pow(std::max(0.0, 1 - K * phi), K - 1);
  }
  return weight;
}

namespace {

// A genotype of a population with frequencies p and inbreeding F, any F in
// the support: the first allele a from p, the second a again with
// probability p_a + F (1 - p_a) and b != a with (1 - F) p_b, which gives the
// ordered pair (a, a) the probability p_a (p_a + F (1 - p_a)) and (a, b)
// p_a p_b (1 - F).
std::array<int, 2> inbredGenotype(SimulationRng& rng, const std::vector<double>& p, double F,
                                  std::vector<double>& weights) {
  const int a = rng.categorical(p);
  weights.resize(p.size());
  for (std::size_t b = 0; b < p.size(); ++b) weights[b] = (1 - F) * p[b];
  const auto ua = static_cast<std::size_t>(a);
  // The weights add up to 1: p_a = 0.3 and F = -0.25 give 0.125 for a and 1.25 x 0.7 = 0.875 for
  // the rest. At the least allowed p_a the sum can round below 0, hence the max.
  weights[ua] = std::max(0.0, p[ua] + F * (1 - p[ua]));
  return {a, rng.categorical(weights)};
}

// One draw of the parameters and the data into data; false when some allele
// of some locus appears in no genotype.
bool drawFromPrior(SimulationRng& rng, SimulatedData& data) {
  // Frequencies, F, rates and individuals are rebuilt on each call, so nothing of a refused draw
  // remains; rng goes on, which makes the next attempt a different one.
  SimulationModel& model = data.model;
  const int P = model.nPops, L = model.nLoci;
  const double floorF = inbreedingFloor(model.nAlleles);

  data.frequencies.assign(static_cast<std::size_t>(P) + 1,
                          std::vector<std::vector<double>>(static_cast<std::size_t>(L) + 1));
  model.Fvalue.assign(static_cast<std::size_t>(P) + 1, 0.0);
  for (int j = 1; j <= P; ++j) {
    double F = 0;
    // Rejection: F is uniform from the floor to 1 and kept with probability inbreedingPriorWeight,
    // so a negative F survives in proportion to the room it leaves the frequencies.
    do F = floorF + (1 - floorF) * rng.uniform();
    while (rng.uniform() >= inbreedingPriorWeight(F, model.nAlleles));
    model.Fvalue[j] = F;
    const double phi = F < 0 ? -F / (1 - F) : 0;
    for (int l = 1; l <= L; ++l) {
      const int K = model.nAlleles[l];
      std::vector<double> p = rng.dirichlet(std::vector<double>(static_cast<std::size_t>(K), 1.0));
      // Moves a uniform draw into the region where each frequency is at least phi while the sum
      // stays 1: K = 3 and phi = 0.2 turn (0.5, 0.5, 0) into (0.4, 0.4, 0.2). With phi = 0 nothing
      // changes.
      for (double& x : p) x = phi + (1 - K * phi) * x;
      data.frequencies[j][l] = std::move(p);
    }
  }

  model.migmat.assign(static_cast<std::size_t>(P) + 1, std::vector<double>(static_cast<std::size_t>(P) + 1, 0.0));
  for (int j = 1; j <= P; ++j) {
    // Uniform between 2/3 and 1, so the rates into j, which share out the remainder, add up to at
    // most 1/3.
    const double stay = 2.0 / 3.0 + rng.uniform() / 3.0;
    model.migmat[j][j] = stay;
    const std::vector<double> shares = rng.dirichlet(std::vector<double>(static_cast<std::size_t>(P) - 1, 1.0));
    std::size_t k = 0;
    for (int i = 1; i <= P; ++i)
      if (i != j) model.migmat[i][j] = (1 - stay) * shares[k++];
  }

  int width = 3;
  for (int p = 1; p <= P; ++p) width = std::max(width, static_cast<int>(std::to_string(model.nIndividuals[p]).size()));
  std::vector<std::vector<bool>> seen(static_cast<std::size_t>(L) + 1);
  for (int l = 1; l <= L; ++l) seen[l].assign(static_cast<std::size_t>(model.nAlleles[l]), false);
  std::vector<double> weights;
  data.individuals.assign(1, SimulatedIndividual{});
  for (int j = 1; j <= P; ++j) {
    std::vector<std::pair<int, int>> classes = {{j, 0}};
    // Equal to 1 - 3 (1 - stay): a stay of 0.8 gives 0.4, beside 0.2 for migrants and 0.4 for
    // their offspring.
    std::vector<double> classWeights = {3 * model.migmat[j][j] - 2};
    for (int i = 1; i <= P; ++i) {
      if (i == j) continue;
      classes.push_back({i, 1});
      classWeights.push_back(model.migmat[i][j]);
      classes.push_back({i, 2});
      classWeights.push_back(2 * model.migmat[i][j]);
    }
    for (int k = 1; k <= model.nIndividuals[j]; ++k) {
      SimulatedIndividual ind;
      ind.label = populationLabel(j) + "_" + padded(k, width);
      ind.sampledPop = j;
      const auto [M, t] = classes[static_cast<std::size_t>(rng.categorical(classWeights))];
      ind.sourcePop = M;
      ind.migrantTime = t;
      ind.genotype.resize(static_cast<std::size_t>(L) + 1);
      for (int l = 1; l <= L; ++l) {
        std::array<int, 2>& g = ind.genotype[static_cast<std::size_t>(l)];
        g = t == 2 ? offspringGenotype(rng, data.frequencies[M][l], data.frequencies[j][l])
                   : inbredGenotype(rng, data.frequencies[M][l], model.Fvalue[M], weights);
        if (model.missingFraction > 0 && rng.uniform() < model.missingFraction) {
          g = {-1, -1};
        } else {
          seen[l][static_cast<std::size_t>(g[0])] = true;
          seen[l][static_cast<std::size_t>(g[1])] = true;
        }
      }
      data.individuals.push_back(std::move(ind));
    }
  }
  // One unseen allele refuses the whole draw. Redrawing everything, parameters included, leaves
  // the accepted data distributed as the prior given that each allele is seen.
  for (int l = 1; l <= L; ++l)
    for (bool s : seen[l])
      if (!s) return false;
  return true;
}

}  // namespace

// Takes the counts, missing fraction and seed from model; its F values and rates are replaced by
// drawn ones, and fst, which has no part here, is set to 0.
SimulatedData simulateFromPrior(const SimulationModel& model) {
  SimulatedData data;
  data.model = model;
  data.model.fst = 0;
  data.fromPrior = true;
  SimulationRng rng(model.seed);
  while (!drawFromPrior(rng, data)) {
    // Counts the refused draws, which the truth file reports; the limit ends a search that might
    // otherwise go on for ever.
    if (++data.redraws >= kMaxPriorRedraws)
      throw SimulationFailure("in " + std::to_string(kMaxPriorRedraws) +
                              " draws from the prior some allele was never observed: too many alleles for "
                              "the individuals, or too many missing genotypes");
  }
  data.ancestralFrequencies.clear();
  return data;
}

// Needs data whose individuals hold their genotypes, as simulateData and simulateFromPrior return.
// 0 stands for a missing allele and cannot be mistaken for a label, since those start at 100.
void writeGenotypeFile(std::ostream& out, const SimulatedData& data, const std::vector<std::string>& comments) {
  for (const std::string& c : comments) out << "% " << c.substr(0, 250) << '\n';
  out << "% individual population locus allele1 allele2\n";
  for (std::size_t i = 1; i < data.individuals.size(); ++i) {
    const SimulatedIndividual& ind = data.individuals[i];
    for (int l = 1; l <= data.model.nLoci; ++l) {
      const auto [a, b] = ind.genotype[static_cast<std::size_t>(l)];
      out << ind.label << ' ' << populationLabel(ind.sampledPop) << ' ' << locusLabel(l) << ' '
          << (a < 0 ? "0" : alleleLabel(a)) << ' ' << (b < 0 ? "0" : alleleLabel(b)) << '\n';
    }
  }
}

// Reads parameters and ancestries but no genotypes, so it serves locus-by-locus data as well. An
// empty populationMap leaves its key out.
void writeTruthJson(std::ostream& out, const SimulatedData& data, const std::string& genotypeFile,
                    const std::string& populationMap) {
  const SimulationModel& m = data.model;
  const int P = m.nPops, L = m.nLoci;
  auto num = [](double x) { return formatShortest(x); };
  auto integer = [](int x) { return std::to_string(x); };

  std::vector<std::string> pops, loci;
  for (int p = 1; p <= P; ++p) pops.push_back(quoted(populationLabel(p)));
  for (int l = 1; l <= L; ++l) loci.push_back(quoted(locusLabel(l)));
  auto same = [](const std::string& s) { return s; };

  out << "{\n";
  out << "  \"genotypeFile\": " << quoted(genotypeFile) << ",\n";
  if (!populationMap.empty()) out << "  \"populationMap\": " << quoted(populationMap) << ",\n";
  out << "  \"seed\": " << m.seed << ",\n";
  if (data.fromPrior) {
    out << "  \"drawnFrom\": \"prior\",\n";
    out << "  \"redraws\": " << data.redraws << ",\n";
  } else {
    out << "  \"fst\": " << formatShortest(m.fst) << ",\n";
  }
  out << "  \"missingFraction\": " << formatShortest(m.missingFraction) << ",\n";
  out << "  \"populations\": " << list(pops, 0, same) << ",\n";
  out << "  \"individualsPerPopulation\": " << list(m.nIndividuals, 1, integer) << ",\n";
  out << "  \"loci\": " << list(loci, 0, same) << ",\n";
  out << "  \"allelesPerLocus\": " << list(m.nAlleles, 1, integer) << ",\n";
  out << "  \"inbreeding\": " << list(m.Fvalue, 1, num) << ",\n";
  out << "  \"migrationMatrixLayout\": \"row = source population, column = receiving population\",\n";
  out << "  \"migrationMatrix\": [\n";
  for (int i = 1; i <= P; ++i)
    out << "    " << list(m.migmat[static_cast<std::size_t>(i)], 1, num) << (i < P ? ",\n" : "\n");
  out << "  ],\n";
  out << "  \"alleleLabels\": [\n";
  for (int l = 1; l <= L; ++l) {
    std::vector<std::string> labels;
    // The place of a label matches the place of its frequency in the tables below, both counted by
    // allele number from 0.
    for (int a = 0; a < m.nAlleles[l]; ++a) labels.push_back(quoted(alleleLabel(a)));
    out << "    " << list(labels, 0, same) << (l < L ? ",\n" : "\n");
  }
  out << "  ],\n";
  // Prior draws have no ancestral frequencies, so the key is absent for them.
  if (!data.fromPrior) {
    out << "  \"ancestralFrequencies\": [\n";
    for (int l = 1; l <= L; ++l)
      out << "    " << list(data.ancestralFrequencies[static_cast<std::size_t>(l)], 0, num) << (l < L ? ",\n" : "\n");
    out << "  ],\n";
  }
  out << "  \"frequencies\": [\n";
  for (int p = 1; p <= P; ++p) {
    out << "    [\n";
    for (int l = 1; l <= L; ++l)
      out << "      " << list(data.frequencies[static_cast<std::size_t>(p)][static_cast<std::size_t>(l)], 0, num)
          << (l < L ? ",\n" : "\n");
    out << "    ]" << (p < P ? ",\n" : "\n");
  }
  out << "  ],\n";
  out << "  \"individuals\": [\n";
  for (std::size_t i = 1; i < data.individuals.size(); ++i) {
    const SimulatedIndividual& ind = data.individuals[i];
    out << "    {\"label\": " << quoted(ind.label) << ", \"sampledPop\": " << quoted(populationLabel(ind.sampledPop))
        << ", \"sourcePop\": " << quoted(populationLabel(ind.sourcePop)) << ", \"migrantTime\": " << ind.migrantTime
        << "}" << (i + 1 < data.individuals.size() ? ",\n" : "\n");
  }
  out << "  ]\n}\n";
}

}  // namespace migrastat::simulate
