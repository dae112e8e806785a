#include "sampler/joint_move.h"

#include <cmath>

#include "sampler/joint_move_parts.h"

#include "model/ancestry_likelihood.h"
#include "model/genotype_likelihood.h"
#include "model/likelihood_tables.h"
#include "numeric/constants.h"
#include "numeric/draw_selection.h"

namespace migrastat {

double logGammaReal(double x) {
  // Gamma(x) = Gamma(x + k) / (x (x + 1) ... (x + k - 1)); the product of at
  // most ten factors below 10 stays far from overflow.
  double product = 1;
  while (x < 10) {
    product *= x;
    x += 1;
  }
  const double shift = -std::log(product);
  const double r = 1 / x, r2 = r * r;
  const double series = r * (1.0 / 12 - r2 * (1.0 / 360 - r2 * (1.0 / 1260 - r2 / 1680)));
  return shift + (x - 0.5) * std::log(x) - x + 0.91893853320467274178 + series;
}

double drawGamma(double shape, UniformSource& uniforms) {
  const double d = shape - 1.0 / 3, c = 1 / std::sqrt(9 * d);
  for (int tries = 0; tries < kMaxProposalRedraws; ++tries) {
    const double u1 = uniforms.draw(), u2 = uniforms.draw();
    const double z = std::sqrt(-2 * std::log(u1)) * std::cos(6.28318530717958647692 * u2);
    const double v = (1 + c * z) * (1 + c * z) * (1 + c * z);
    if (v <= 0) continue;
    const double u = uniforms.draw();
    if (std::log(u) < 0.5 * z * z + d - d * v + d * std::log(v)) return d * v;
  }
  throw ProposalRedrawLimit(ProposalWindow::MigrationRate, shape);
}

double columnLogMarginal(int nPops, int j, std::int32_t c0, const std::int32_t* fromSource, std::int32_t offspring,
                         double beta) {
  double C = 0, terms = 0;
  for (int i = 1; i <= nPops; ++i) {
    if (i == j) continue;
    C += fromSource[i];
    terms += logGammaReal(beta * fromSource[i] + 1);
  }
  const double a = beta * c0 + 1, b = beta * C + 1;
  const double logBeta = logGammaReal(a) + logGammaReal(b) - logGammaReal(a + b);
  return logBeta + terms - logGammaReal(beta * C + (nPops - 1)) + beta * (offspring * kLogTwo - C * std::log(3.0));
}

namespace joint_parts {

// The smallest frequency of population x over the loci of more than one
// allele, and gamma(q) = -q / (1 - q), the floor of F (-1 without such loci).
double inbreedingFloor(const GenotypeData& data, TablePlane<const double> p) {
  bool any = false;
  double q = 1;
  for (int l = 1; l <= data.nLoci; ++l) {
    if (data.nAlleles[l] < 2) continue;
    any = true;
    const double smallest = smallestFrequency(p[l], data.nAlleles[l]);
    if (smallest < q) q = smallest;
  }
  return any ? -q / (1 - q) : -1;
}

// The absorb's range of F: within kInbreedingReach of 1 - Ho / He, Ho the
// heterozygosity of j's individuals over all loci, He that expected from the
// frequencies p, clipped to [floor, 1]. Empty when lo >= hi.
void absorbRange(const GenotypeData& data, int j, TablePlane<const double> p, double floor, double& lo, double& hi) {
  double observed = 0, expected = 0;
  std::int32_t members = 0;
  for (int n = 1; n <= data.nIndividuals; ++n) {
    const Individual& r = data.individuals[n];
    if (r.sampledPop != j) continue;
    ++members;
    for (int l = 1; l <= data.nLoci; ++l) observed += r.genotype[l][0] != r.genotype[l][1] ? 1 : 0;
  }
  for (int l = 1; l <= data.nLoci; ++l) {
    double homozygosity = 0;
    for (int a = 0; a < data.nAlleles[l]; ++a) homozygosity += p[l][a] * p[l][a];
    expected += members * (1 - homozygosity);
  }
  const double centre = expected > 0 ? 1 - observed / expected : 0;
  lo = centre - kInbreedingReach > floor ? centre - kInbreedingReach : floor;
  hi = centre + kInbreedingReach < 1 ? centre + kInbreedingReach : 1;
}

// The allele frequencies among the genotypes of j's individuals (imputed ones
// too), each count with a half added.
void sampledFrequencies(const GenotypeData& data, int j, FrequencyTable& f) {
  for (int l = 1; l <= data.nLoci; ++l)
    for (int a = 0; a < data.nAlleles[l]; ++a) f[l][a] = 0.5;
  for (int n = 1; n <= data.nIndividuals; ++n) {
    const Individual& r = data.individuals[n];
    if (r.sampledPop != j) continue;
    for (int l = 1; l <= data.nLoci; ++l) {
      f[l][r.genotype[l][0]] += 1;
      f[l][r.genotype[l][1]] += 1;
    }
  }
  for (int l = 1; l <= data.nLoci; ++l) {
    double total = 0;
    for (int a = 0; a < data.nAlleles[l]; ++a) total += f[l][a];
    for (int a = 0; a < data.nAlleles[l]; ++a) f[l][a] /= total;
  }
}

// 1 + beta x the alleles of j's non-migrants in records, and half of those of
// j's migrants' offspring from s (from any population when s is 0).
void dirichletParameters(const GenotypeData& data, const IndividualTable& records, int j, int s, double beta,
                         FrequencyTable& alpha) {
  for (int l = 1; l <= data.nLoci; ++l)
    for (int a = 0; a < data.nAlleles[l]; ++a) alpha[l][a] = 0;
  for (int n = 1; n <= data.nIndividuals; ++n) {
    const Individual& r = records[n];
    if (r.sampledPop != j) continue;
    const double weight = r.migrantTime == 0 ? 1 : (s == 0 || r.sourcePop == s) && r.migrantTime == 2 ? 0.5 : 0;
    if (weight == 0) continue;
    for (int l = 1; l <= data.nLoci; ++l) {
      alpha[l][r.genotype[l][0]] += weight;
      alpha[l][r.genotype[l][1]] += weight;
    }
  }
  for (int l = 1; l <= data.nLoci; ++l)
    for (int a = 0; a < data.nAlleles[l]; ++a) alpha[l][a] = 1 + beta * alpha[l][a];
}

// log Dirichlet(alpha) density of p, in the coordinates of all but one of the K frequencies.
double dirichletLogDensity(const double* p, const double* alpha, int K) {
  double total = 0, density = 0;
  for (int a = 0; a < K; ++a) {
    total += alpha[a];
    density -= logGammaReal(alpha[a]);
    if (alpha[a] != 1) density += (alpha[a] - 1) * std::log(p[a]);
  }
  return density + logGammaReal(total);
}

void formReleaseLogs(const GenotypeData& data, const FrequencyTable& fj, TablePlane<const double> ps, double Fs,
                     ReleaseLogs& logs) {
  for (int l = 1; l <= data.nLoci; ++l)
    for (int a = 0; a < data.nAlleles[l]; ++a) {
      logs.logJ[l][a] = std::log(fj[l][a]);
      logs.logS[l][a] = std::log(ps[l][a]);
      logs.homozygoteS[l][a] = std::log(ps[l][a] * ps[l][a] * (1 - Fs) + Fs * ps[l][a]);
    }
  logs.logOneMinusFs = std::log(1 - Fs);
}

// The release's class probabilities of individual r (a non-migrant of j in
// the absorbed state), from j's sample frequencies without inbreeding and
// s's frequencies and F: log r(non-migrant), log r(migrant from s),
// log r(offspring of a migrant from s).
void releaseLogProbabilities(const GenotypeData& data, const Individual& r, const FrequencyTable& fj,
                             TablePlane<const double> ps, const ReleaseLogs& logs, double beta, double (&logR)[3]) {
  double l0 = 0, l1 = 0, l2 = 0;
  for (int l = 1; l <= data.nLoci; ++l) {
    const int a = r.genotype[l][0], b = r.genotype[l][1];
    if (a == b) {
      l0 += 2 * logs.logJ[l][a];
      l1 += logs.homozygoteS[l][a];
      l2 += logs.logJ[l][a] + logs.logS[l][a];
    } else {
      l0 += logs.logJ[l][a] + kLogTwo + logs.logJ[l][b];
      l1 += logs.logS[l][a] + kLogTwo + logs.logS[l][b] + logs.logOneMinusFs;
      l2 += std::log(ps[l][a] * fj[l][b] + ps[l][b] * fj[l][a]);
    }
  }
  const double w[3] = {std::log(kReleaseWeights[0]) + beta * l0, std::log(kReleaseWeights[1]) + beta * l1,
                       std::log(kReleaseWeights[2]) + beta * l2};
  double top = w[0];
  for (double x : w)
    if (x > top) top = x;
  if (!std::isfinite(top)) {
    for (double& x : logR) x = -INFINITY;
    return;
  }
  double total = 0;
  for (double x : w) total += std::exp(x - top);
  const double logTotal = top + std::log(total);
  for (int k = 0; k < 3; ++k) logR[k] = w[k] - logTotal;
}

// Index of a class of j's individual in the release: 0 non-migrant of j,
// 1 migrant from s, 2 migrant's offspring from s, -1 any other.
int releaseClass(const Individual& r, int j, int s) {
  if (r.sourcePop == j && r.migrantTime == 0) return 0;
  if (r.sourcePop == s && (r.migrantTime == 1 || r.migrantTime == 2)) return r.migrantTime;
  return -1;
}

// The counts of column j's classes among the records sampled in j.
struct ColumnCounts {
  std::int32_t stay = 0, offspring = 0;
  std::vector<std::int32_t>& fromSource;  // [population]
};
void countColumn(const GenotypeData& data, const IndividualTable& records, int j, ColumnCounts& counts) {
  counts.stay = counts.offspring = 0;
  counts.fromSource.assign(counts.fromSource.size(), 0);
  for (int n = 1; n <= data.nIndividuals; ++n) {
    const Individual& r = records[n];
    if (r.sampledPop != j) continue;
    if (r.migrantTime == 0)
      ++counts.stay;
    else {
      ++counts.fromSource[r.sourcePop];
      if (r.migrantTime == 2) ++counts.offspring;
    }
  }
}

bool readsPopulation(const Individual& r, int j) {
  return r.sampledPop == j || ((r.migrantTime == 1 || r.migrantTime == 2) && r.sourcePop == j);
}

void drawColumn(ChainContext& c, int j, const ColumnCounts& counts) {
  ChainState& s = c.chain;
  const int P = c.data.nPops;
  double C = 0;
  for (int i = 1; i <= P; ++i)
    if (i != j) C += counts.fromSource[i];
  const double x = drawGamma(c.beta * C + 1, c.uniforms), y = drawGamma(c.beta * counts.stay + 1, c.uniforms);
  const double u = x / (x + y);
  std::vector<double>& shares = s.scratch.shares;
  shares.assign(shares.size(), 0);
  double total = 0;
  for (int i = 1; i <= P; ++i) {
    if (i == j) continue;
    shares[i] = P == 2 ? 1 : drawGamma(c.beta * counts.fromSource[i] + 1, c.uniforms);
    total += shares[i];
  }
  const double migrants = u / 3;
  for (int i = 1; i <= P; ++i) {
    s.migmat[i][j] = i == j ? 1 - migrants : migrants * (shares[i] / total);
    s.migmatNew[i][j] = s.migmat[i][j];
  }
}

// The proposal's ancestries of j's individuals in the classes of (j, src),
// with the release's probabilities (which read nothing the move changes);
// adds log q(back) - log q(forth) to logProposal. Whether a release drew
// anybody away (an absorb always changes somebody).
bool proposeAncestries(ChainContext& c, int j, int src, bool absorb, double& logProposal) {
  GenotypeData& data = c.data;
  ChainState& s = c.chain;
  FrequencyTable& sampleFrequencies = s.scratch.sampleFrequencies;
  sampledFrequencies(data, j, sampleFrequencies);
  ReleaseLogs logs{s.scratch.logJ, s.scratch.logS, s.scratch.homozygoteS};
  formReleaseLogs(data, sampleFrequencies, s.pmat[src], s.Fvalue[src], logs);
  bool drewAway = false;
  for (int n = 1; n <= data.nIndividuals; ++n) {
    const Individual& r = data.individuals[n];
    if (r.sampledPop != j) continue;
    const int k = releaseClass(r, j, src);
    if (k < 0) continue;
    Individual& proposal = s.individualsNew[n];
    double logR[3];
    releaseLogProbabilities(data, r, sampleFrequencies, s.pmat[src], logs, c.beta, logR);
    if (absorb) {
      logProposal += logR[k];
      proposal.sourcePop = j;
      proposal.migrantTime = 0;
    } else {
      const double u = c.uniforms.draw();
      const int drawn = u < std::exp(logR[0]) ? 0 : u < std::exp(logR[0]) + std::exp(logR[1]) ? 1 : 2;
      logProposal -= logR[drawn];
      proposal.sourcePop = drawn == 0 ? j : src;
      proposal.migrantTime = drawn;
      drewAway = drewAway || drawn != 0;
    }
  }
  return drewAway;
}

void restoreAncestries(ChainContext& c, int j) {
  for (int n = 1; n <= c.data.nIndividuals; ++n) {
    const Individual& r = c.data.individuals[n];
    if (r.sampledPop != j) continue;
    c.chain.individualsNew[n].sourcePop = r.sourcePop;
    c.chain.individualsNew[n].migrantTime = r.migrantTime;
  }
}

// Frequencies of j: drawn from the Dirichlet of the absorbed or the
// released side's alleles of j (their non-migrants' alleles, and half of
// each migrant's offspring's on the released side).
void proposeFrequencies(ChainContext& c, int j, int src, bool absorb, double& logProposal) {
  GenotypeData& data = c.data;
  ChainState& s = c.chain;
  const IndividualTable& absorbed = absorb ? s.individualsNew : data.individuals;
  const IndividualTable& released = absorb ? data.individuals : s.individualsNew;
  FrequencyTable& alphaAbsorbed = s.scratch.alphaAbsorbed;
  FrequencyTable& alphaReleased = s.scratch.alphaReleased;
  dirichletParameters(data, absorbed, j, src, c.beta, alphaAbsorbed);
  dirichletParameters(data, released, j, src, c.beta, alphaReleased);
  const FrequencyTable& alphaForth = absorb ? alphaAbsorbed : alphaReleased;
  const FrequencyTable& alphaBack = absorb ? alphaReleased : alphaAbsorbed;
  for (int l = 1; l <= data.nLoci; ++l) {
    const int K = data.nAlleles[l];
    if (K < 2) continue;
    double total = 0;
    for (int a = 0; a < K; ++a) total += s.pmatNew[j][l][a] = drawGamma(alphaForth[l][a], c.uniforms);
    for (int a = 0; a < K; ++a) s.pmatNew[j][l][a] /= total;
    logProposal +=
        dirichletLogDensity(s.pmat[j][l], alphaBack[l], K) - dirichletLogDensity(s.pmatNew[j][l], alphaForth[l], K);
  }
}

void restoreFrequencies(ChainContext& c, int j) {
  for (int l = 1; l <= c.data.nLoci; ++l)
    for (int a = 0; a < c.data.nAlleles[l]; ++a) c.chain.pmatNew[j][l][a] = c.chain.pmat[j][l][a];
  c.chain.FvalueNew[j] = c.chain.Fvalue[j];
}

// F of j: absorbed side near its heterozygosity, released side over its
// range. False when the proposal leaves the range, which refuses the move.
bool proposeInbreeding(ChainContext& c, int j, bool absorb, double& logProposal) {
  GenotypeData& data = c.data;
  ChainState& s = c.chain;
  const double floorNew = inbreedingFloor(data, s.pmatNew[j]);
  const double floorOld = inbreedingFloor(data, s.pmat[j]);
  double lo, hi;
  if (absorb) {
    absorbRange(data, j, s.pmatNew[j], floorNew, lo, hi);
    if (!(lo < hi)) return false;
    s.FvalueNew[j] = lo + c.uniforms.draw() * (hi - lo);
    logProposal += -std::log(1 - floorOld) + std::log(hi - lo);
  } else {
    absorbRange(data, j, s.pmat[j], floorOld, lo, hi);
    const double F = s.Fvalue[j];
    if (!(lo < hi) || F < lo || F > hi) return false;
    s.FvalueNew[j] = floorNew + c.uniforms.draw() * (1 - floorNew);
    logProposal += -std::log(hi - lo) + std::log(1 - floorNew);
  }
  return true;
}

// The change of the genotype cells that read j's frequencies or F, or
// changed ancestry, formed into logLXCacheNew: the sum of the cells' rounded
// differences, or with exact sums the exact change rounded once (from the
// total the tables keep, or from the whole cache for the straightforward
// engine: the same value).
double proposedCellsDifference(ChainContext& c, int j) {
  ChainState& s = c.chain;
  const bool exact = s.exactGenotypeSum;
  double difference = 0;
  ExactSum delta;
  for (int n = 1; n <= c.data.nIndividuals; ++n) {
    if (!readsPopulation(c.data.individuals[n], j)) continue;
    for (int l = 1; l <= c.data.nLoci; ++l) {
      const double cell = locusLogLikelihood(n, l, s.individualsNew, s.pmatNew, s.FvalueNew);
      s.logLXCacheNew[n][l] = cell;
      if (exact) {
        delta.addChange(cell, s.logLXCache[n][l]);
      } else {
        difference += cell - s.logLXCache[n][l];
      }
    }
  }
  if (!exact) return difference;
  if (usesTables(c)) return exactChange(s, delta);
  ExactSum total;
  for (int n = 1; n <= c.data.nIndividuals; ++n)
    for (int l = 1; l <= c.data.nLoci; ++l) total.add(s.logLXCache[n][l]);
  ExactSum fresh = total;
  fresh.add(delta);
  return ExactSum::roundedDifference(fresh, total);
}

// The cells and ancestries of the individuals that read j: the proposal's
// made current when accepted, the current ones put back otherwise.
void keepOrRestoreReaders(ChainContext& c, int j, bool accepted) {
  GenotypeData& data = c.data;
  ChainState& s = c.chain;
  for (int n = 1; n <= data.nIndividuals; ++n) {
    Individual& r = data.individuals[n];
    if (!readsPopulation(r, j)) continue;
    Individual& proposal = s.individualsNew[n];
    for (int l = 1; l <= data.nLoci; ++l) {
      if (accepted)
        s.logLXCache[n][l] = s.logLXCacheNew[n][l];
      else
        s.logLXCacheNew[n][l] = s.logLXCache[n][l];
    }
    if (accepted) {
      r.sourcePop = proposal.sourcePop;
      r.migrantTime = proposal.migrantTime;
    } else {
      proposal.sourcePop = r.sourcePop;
      proposal.migrantTime = r.migrantTime;
    }
  }
}

bool decideBlockProposal(ChainContext& c, int j, double logProposal) {
  GenotypeData& data = c.data;
  ChainState& s = c.chain;
  const int N = data.nIndividuals, P = data.nPops, L = data.nLoci;
  const double beta = c.beta;
  const double difference = proposedCellsDifference(c, j);
  ColumnCounts before{0, 0, s.scratch.fromSourceBefore}, after{0, 0, s.scratch.fromSourceAfter};
  countColumn(data, data.individuals, j, before);
  countColumn(data, s.individualsNew, j, after);
  const double marginal = columnLogMarginal(P, j, after.stay, after.fromSource.data(), after.offspring, beta) -
                          columnLogMarginal(P, j, before.stay, before.fromSource.data(), before.offspring, beta);
  const double d = beta * difference + marginal + logProposal;
  const bool accepted = !std::isnan(d) && (d >= 0 || std::exp(d) > c.uniforms.draw());

  keepOrRestoreReaders(c, j, accepted);
  if (!accepted) {
    restoreFrequencies(c, j);
    return false;
  }
  for (int l = 1; l <= L; ++l)
    for (int a = 0; a < data.nAlleles[l]; ++a) s.pmat[j][l][a] = s.pmatNew[j][l][a];
  s.Fvalue[j] = s.FvalueNew[j];
  drawColumn(c, j, after);
  s.logLX = cacheTotal(N, L, s.logLXCache, s.exactGenotypeSum);
  s.logLMt = ancestryLogLikelihood(N, P, data.individuals, s.migmat, s.ancestryLogConst);
  if (usesTables(c))
    buildLikelihoodTables(data, s);
  else
    s.tables.built = false;  // they no longer follow the ancestries
  return true;
}

}  // namespace joint_parts

using namespace joint_parts;

void jointMove(ChainContext& c, JointMoveCounts& counts) {
  GenotypeData& data = c.data;
  const int N = data.nIndividuals, P = data.nPops;
  const int j = selectIndex(c.uniforms.draw(), P) + 1;
  int src = selectIndex(c.uniforms.draw(), P - 1) + 1;
  if (src >= j) ++src;
  const bool absorb = c.uniforms.draw() < 0.5;
  ++counts.proposed[absorb ? 0 : 1];

  // A release only where nobody descends from s, so that the absorb takes
  // back exactly whom it released; an absorb only where somebody does. A
  // release that draws nobody away stays where it is: so does the absorb
  // that would undo it, which is never proposed. Such moves change nothing
  // and cost nothing; every move between two different states is paired with
  // its reverse.
  bool descendants = false;
  for (int n = 1; n <= N && !descendants; ++n) {
    const Individual& r = data.individuals[n];
    descendants = r.sampledPop == j && releaseClass(r, j, src) > 0;
  }
  if (descendants != absorb) return;

  double logProposal = 0;  // log q(back) - log q(forth)
  const bool drewAway = proposeAncestries(c, j, src, absorb, logProposal);
  if (!absorb && !drewAway) {
    restoreAncestries(c, j);
    return;
  }
  proposeFrequencies(c, j, src, absorb, logProposal);
  if (!proposeInbreeding(c, j, absorb, logProposal)) {
    restoreFrequencies(c, j);
    restoreAncestries(c, j);
    return;
  }

  if (decideBlockProposal(c, j, logProposal)) ++counts.accepted[absorb ? 0 : 1];
}

}  // namespace migrastat
