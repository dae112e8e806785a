#include "sampler/redraw_move.h"

#include <algorithm>
#include <cmath>

#include "numeric/constants.h"
#include "numeric/draw_selection.h"
#include "sampler/joint_move_parts.h"

namespace migrastat {

using namespace joint_parts;

std::int64_t RedrawMoveCounts::totalProposed() const {
  std::int64_t total = 0;
  for (std::int64_t x : proposed) total += x;
  return total;
}

std::int64_t RedrawMoveCounts::totalAccepted() const {
  std::int64_t total = 0;
  for (std::int64_t x : accepted) total += x;
  return total;
}

namespace {

// The prior counts of the non-migrants' predictive, spread as j's sample
// frequencies: with one count per allele the first individuals of j, whose
// genotypes it hardly predicts, are all drawn as migrants, and so are the
// others after them (no redraw of microbov accepted); 100 accepted the most
// of 5 to 10^6 (16% of the redraws on microbov).
constexpr double kSamplePrior = 100;

// The classes of j's individuals are numbered 0 for (j, 0) and 2 s + t - 1
// for (s, t), t = 1, 2.
int classIndex(const Individual& r) { return r.migrantTime == 0 ? 0 : 2 * r.sourcePop + r.migrantTime - 1; }

// The log cells of j's individuals in the classes of migrants and migrants'
// offspring, [individual][class]: the model's cells with p_s and F_s, j's
// half of an offspring from j's sample frequencies. Nothing the move changes
// enters them, so they serve both directions.
void formSourceCells(ChainContext& c, int j) {
  const GenotypeData& data = c.data;
  ChainState& s = c.chain;
  MoveScratch& scratch = s.scratch;
  FrequencyTable& fj = scratch.sampleFrequencies;
  sampledFrequencies(data, j, fj);
  ReleaseLogs logs{scratch.logJ, scratch.logS, scratch.homozygoteS};
  for (int src = 1; src <= data.nPops; ++src) {
    if (src == j) continue;
    const TablePlane<const double> ps = s.pmat[src];
    formReleaseLogs(data, fj, ps, s.Fvalue[src], logs);
    for (int n = 1; n <= data.nIndividuals; ++n) {
      const Individual& r = data.individuals[n];
      if (r.sampledPop != j) continue;
      double migrant = 0, offspring = 0;
      for (int l = 1; l <= data.nLoci; ++l) {
        const int a = r.genotype[l][0], b = r.genotype[l][1];
        if (a == b) {
          migrant += logs.homozygoteS[l][a];
          offspring += logs.logJ[l][a] + logs.logS[l][a];
        } else {
          migrant += logs.logS[l][a] + kLogTwo + logs.logS[l][b] + logs.logOneMinusFs;
          offspring += std::log(ps[l][a] * fj[l][b] + ps[l][b] * fj[l][a]);
        }
      }
      scratch.redrawCells[n][2 * src] = migrant;
      scratch.redrawCells[n][2 * src + 1] = offspring;
    }
  }
}

// The genotype term of r as a non-migrant of j, with j's F (which the move
// keeps): the Polya predictive of its alleles given the alleles counted so
// far among j's non-migrants (each counted allele b of a count), from a
// prior of kSamplePrior counts spread as j's sample frequencies fj; the
// second allele of a homozygote is the first's with probability F.
double ownLogPredictive(const GenotypeData& data, const Individual& r, const MoveScratch& scratch, double beta,
                        double F) {
  const FrequencyTable& fj = scratch.sampleFrequencies;
  const double logOutbred = std::log(1 - F);
  double logG = 0;
  for (int l = 1; l <= data.nLoci; ++l) {
    const int a = r.genotype[l][0], b = r.genotype[l][1];
    const double first = beta * scratch.redrawTotals[l] + kSamplePrior;
    const double ca = beta * scratch.redrawAlleles[l][a] + kSamplePrior * fj[l][a];
    if (a == b)
      logG += std::log(ca / first * (F + (1 - F) * (ca + beta) / (first + beta)));
    else
      logG += logOutbred + std::log(2 * ca * (beta * scratch.redrawAlleles[l][b] + kSamplePrior * fj[l][b]) /
                                    (first * (first + beta)));
  }
  return logG;
}

// log r(k) of individual n of j for every class k (-inf for the numbers
// that are not classes of j) into w, normalised: the urn of column j's
// prior given `stay` non-migrants and `moved` descendants drawn before
// (scratch.redrawUrn of each source), times the tempered genotype terms.
void classLogProbabilities(ChainContext& c, int j, int n, std::int32_t stay, std::int32_t moved,
                           std::vector<double>& w) {
  const GenotypeData& data = c.data;
  const MoveScratch& scratch = c.chain.scratch;
  const double beta = c.beta;
  const int P = data.nPops;
  const double stayWeight = beta * stay + 1, movedWeight = beta * moved + 1;
  const double logAll = std::log(stayWeight + movedWeight);
  w[0] = std::log(stayWeight) - logAll +
         beta * ownLogPredictive(data, data.individuals[n], scratch, beta, c.chain.Fvalue[j]);
  w[1] = -INFINITY;
  const double logMoved = std::log(movedWeight) - logAll - std::log(beta * moved + (P - 1));
  const double logThird = -std::log(3.0), logTwoThirds = kLogTwo - std::log(3.0);
  double top = w[0];
  for (int src = 1; src <= P; ++src) {
    double& migrant = w[2 * src];
    double& offspring = w[2 * src + 1];
    if (src == j) {
      migrant = offspring = -INFINITY;
      continue;
    }
    const double base = logMoved + std::log(beta * scratch.redrawUrn[src] + 1);
    migrant = base + logThird + beta * scratch.redrawCells[n][2 * src];
    offspring = base + logTwoThirds + beta * scratch.redrawCells[n][2 * src + 1];
    top = std::max({top, migrant, offspring});
  }
  const int classes = 2 * P + 2;
  double total = 0;
  for (int k = 0; k < classes; ++k)
    if (w[k] > -INFINITY) total += std::exp(w[k] - top);
  const double logTotal = top + std::log(total);
  for (int k = 0; k < classes; ++k) w[k] -= logTotal;
}

// A class drawn by the uniform u from the normalised log probabilities w.
int drawnClass(const std::vector<double>& w, int classes, double u) {
  double sum = 0;
  int last = 0;
  for (int k = 0; k < classes; ++k) {
    if (!(w[k] > -INFINITY)) continue;
    last = k;
    sum += std::exp(w[k]);
    if (u < sum) return k;
  }
  return last;
}

// The sequence of j's classes, in ascending order of the individuals: drawn
// into individualsNew (draw) or read from the current ancestries. Returns the
// sum of their log probabilities, the counts running over the classes of the
// sequence itself.
double sequentialClasses(ChainContext& c, int j, bool draw) {
  GenotypeData& data = c.data;
  ChainState& s = c.chain;
  MoveScratch& scratch = s.scratch;
  const int classes = 2 * data.nPops + 2;
  scratch.redrawAlleles.fill(0);
  std::fill(scratch.redrawTotals.begin(), scratch.redrawTotals.end(), 0);
  std::fill(scratch.redrawUrn.begin(), scratch.redrawUrn.end(), 0);
  std::int32_t stay = 0, moved = 0;
  double logQ = 0;
  for (int n = 1; n <= data.nIndividuals; ++n) {
    const Individual& r = data.individuals[n];
    if (r.sampledPop != j) continue;
    classLogProbabilities(c, j, n, stay, moved, scratch.redrawWeights);
    const int k = draw ? drawnClass(scratch.redrawWeights, classes, c.uniforms.draw()) : classIndex(r);
    logQ += scratch.redrawWeights[k];
    if (draw) {
      Individual& proposal = s.individualsNew[n];
      proposal.sourcePop = k == 0 ? j : k / 2;
      proposal.migrantTime = k == 0 ? 0 : k % 2 + 1;
    }
    if (k == 0) {
      ++stay;
      for (int l = 1; l <= data.nLoci; ++l) {
        ++scratch.redrawAlleles[l][r.genotype[l][0]];
        ++scratch.redrawAlleles[l][r.genotype[l][1]];
        scratch.redrawTotals[l] += 2;
      }
    } else {
      ++moved;
      ++scratch.redrawUrn[k / 2];
    }
  }
  return logQ;
}

}  // namespace

void redrawMove(ChainContext& c, RedrawMoveCounts& counts) {
  GenotypeData& data = c.data;
  const int j = selectIndex(c.uniforms.draw(), data.nPops) + 1;
  ++counts.proposed[static_cast<std::size_t>(j)];
  formSourceCells(c, j);
  double logProposal = sequentialClasses(c, j, false);  // log q(x) - log q(x')
  logProposal -= sequentialClasses(c, j, true);
  proposeFrequencies(c, j, 0, false, logProposal);
  if (c.chain.Fvalue[j] < inbreedingFloor(data, c.chain.pmatNew[j])) {
    restoreFrequencies(c, j);
    restoreAncestries(c, j);
    return;
  }
  if (decideBlockProposal(c, j, logProposal)) ++counts.accepted[static_cast<std::size_t>(j)];
}

}  // namespace migrastat
