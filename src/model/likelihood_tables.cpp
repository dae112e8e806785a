#include "model/likelihood_tables.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "model/chain_state.h"
#include "numeric/fast_bounds.h"
#include "numeric/log_gamma.h"

namespace migrastat {
namespace {

void clearList(PopulationLists& lists, int nPops, int nInd) {
  for (int x = 0; x <= nPops; ++x) {
    lists.count[x] = 0;
    for (int i = 0; i <= nInd; ++i) lists.place[x][i] = -1;
  }
}

void addToList(PopulationLists& lists, int x, int ind) {
  if (lists.place[x][ind] >= 0) return;
  lists.place[x][ind] = lists.count[x];
  lists.member[x][lists.count[x]++] = ind;
}

void removeFromList(PopulationLists& lists, int x, int ind) {
  const int at = lists.place[x][ind];
  if (at < 0) return;
  const int last = lists.member[x][--lists.count[x]];
  lists.member[x][at] = last;
  lists.place[x][last] = at;
  lists.place[x][ind] = -1;
}

// The populations whose frequencies a cell of (S, M, t) reads: M, and S for a
// migrant's offspring; the population whose F it reads: M for t = 0 or 1.
void addAncestry(LikelihoodTables& t, int ind, int S, int M, int time) {
  addToList(t.frequencyUsers, M, ind);
  if (time == 2) {
    addToList(t.frequencyUsers, S, ind);
    addToList(t.offspringUsers, M, ind);
    addToList(t.offspringUsers, S, ind);
    if (M == S) ++t.offspringOfTheirOwn;
  }
  if (time == 0 || time == 1) addToList(t.inbreedingUsers, M, ind);
}

void removeAncestry(LikelihoodTables& t, int ind, int S, int M, int time) {
  removeFromList(t.frequencyUsers, M, ind);
  if (time == 2) {
    removeFromList(t.frequencyUsers, S, ind);
    removeFromList(t.offspringUsers, M, ind);
    removeFromList(t.offspringUsers, S, ind);
    if (M == S) --t.offspringOfTheirOwn;
  }
  if (time == 0 || time == 1) removeFromList(t.inbreedingUsers, M, ind);
}

void countOwnGenotypes(LikelihoodTables& t, const Individual& r, int sign) {
  const int x = ownCellsPopulation(r);
  if (x == 0) return;
  for (int l = 1; l <= t.nLoci; ++l) countOwnGenotype(t, x, l, r.genotype[l][0], r.genotype[l][1], sign);
}

}  // namespace

void tabulateMigrationColumn(int nPops, int j, const Table2<double>& m, Table3<double>& logRate,
                             std::vector<double>& logStay) {
  // Column j of m, and of logRate, a row apart.
  const double* const mj = m.data() + j;
  const std::size_t mStride = m.cols();
  for (int t = 1; t <= 2; ++t) {
    double* const rates = logRate[t][0] + j;
    const std::size_t stride = logRate.cols();
    for (int i = 1; i <= nPops; ++i)
      if (i != j) rates[static_cast<std::size_t>(i) * stride] = std::log(t * mj[static_cast<std::size_t>(i) * mStride]);
  }
  // The column sum of the ancestry likelihood, formed as it forms it.
  double s = 0;
  for (int i = 1; i <= nPops; ++i) {
    if (i == j) continue;
    const double mij = mj[static_cast<std::size_t>(i) * mStride];
    double weight = 1;
    for (int k = 1; k <= nTimeClasses - 1; ++k) {
      s += weight * mij;
      weight *= 2;
    }
  }
  logStay[j] = std::log(1 - s);
}

double tabulatedAncestryLogLikelihood(const LikelihoodTables& t, const Table3<double>& logRate,
                                      const std::vector<double>& logStay, double constTerm) {
  const int P = t.nPops;
  // The tables' rows by hand: counts[j][i][time] lies at (j rows + i) 4 + time.
  const std::int32_t* const counts = t.counts.data();
  const std::size_t rows = t.counts.rows();
  const double* const logGamma = t.logGammaOfCount.data();
  double L = constTerm;
  for (int time = 1; time <= 2; ++time)
    for (int i = 1; i <= P; ++i) {
      const double* const rates = logRate[time][i];
      for (int j = 1; j <= P; ++j) {
        if (j == i) continue;
        const int count = counts[(static_cast<std::size_t>(j) * rows + static_cast<std::size_t>(i)) * 4 +
                                 static_cast<std::size_t>(time)];  // from i, sampled in j
        L += count * rates[j] - logGamma[count];
      }
    }
  for (int i = 1; i <= P; ++i) {
    const int count = counts[(static_cast<std::size_t>(i) * rows + static_cast<std::size_t>(i)) * 4];
    L += count * logStay[i] - logGamma[count];
  }
  return L;
}

void LikelihoodTables::shapeTables(const TableShape& shape) {
  const auto N = static_cast<std::size_t>(shape.individualRows), P = static_cast<std::size_t>(shape.populationRows),
             L = static_cast<std::size_t>(shape.locusRows), A = static_cast<std::size_t>(shape.alleleSlots);
  built = false;
  logGammaOfCount.assign(N + 1, 0);
  counts.resize(P, P, 4);
  logRate.resize(3, P, P);
  logRateNew.resize(3, P, P);
  logStay.assign(P, 0);
  logStayNew.assign(P, 0);
  minFrequency.resize(P, L);
  logP.resize(P, L, A);
  logOneMinusF.assign(P, 0);
  heterozygousCells.assign(P, 0);
  homozygousCells.resize(P, L, A);
  heterozygousCarriers.resize(P, L, A);
  homozygoteValue.resize(P, L, A);
  homozygoteKnown.resize(P, L, A);
  alleleSlots = shape.alleleSlots;
  homozygousSlotCount.assign(P, 0);
  homozygousSlots.resize(P, L * A);
  homozygousSlotPlace.resize(P, L * A);
  frequencyUsers.shapeTables(shape);
  offspringUsers.shapeTables(shape);
  inbreedingUsers.shapeTables(shape);
  missingEntries.resize(static_cast<std::size_t>(shape.missingRows), 2);
  cacheByLocus.resize(L, N);
  genotypeByLocus.resize(L, N);
  ancestry.assign(N, CompactAncestry{});
  rows.row.assign(N, RowSummary{});
  const std::size_t blocks = N / RowSummaries::kBlockRows + 1;
  rows.blockExponent.assign(blocks, RowSummaries::kNoExponent);
  rows.blockTotal.assign(blocks, 0);
  rows.blockNegative.assign(blocks, 0);
  rows.blockPositive.assign(blocks, 0);
  // The largest power of two b <= 2^51 with kBlockRows (L - 1) b + 2^53 <
  // 2^63: the sums of a block's r, and a running total X (|X| < 2^53) plus
  // them, then stay within 64 bits. 2^51 up to 34 loci.
  double bound = 0x1p51;
  const double cells = static_cast<double>(RowSummaries::kBlockRows) * static_cast<double>(L > 1 ? L - 1 : 1);
  while (cells * bound + 0x1p53 >= 0x1p63) bound /= 2;
  rows.cellBound = bound;
  proposalCacheLags = false;
}

void buildLikelihoodTables(const GenotypeData& data, ChainState& chain) {
  LikelihoodTables& t = chain.tables;
  const int N = data.nIndividuals, P = data.nPops, L = data.nLoci;
  t.built = false;
  t.nIndividuals = N;
  t.nPops = P;
  t.nLoci = L;
  for (int i = 1; i <= N; ++i) {
    const Individual& r = data.individuals[i];
    if (r.sampledPop < 1 || r.sampledPop > P || r.sourcePop < 1 || r.sourcePop > P || r.migrantTime < 0 ||
        r.migrantTime > 2)
      return;
  }

  for (int count = 0; count <= N; ++count) t.logGammaOfCount[count] = logGamma(static_cast<float>(count + 1));
  for (int a = 0; a <= P; ++a)
    for (int b = 0; b <= P; ++b)
      for (int k = 0; k < 4; ++k) t.counts[a][b][k] = 0;
  for (int i = 1; i <= N; ++i) {
    const Individual& r = data.individuals[i];
    ++t.counts[r.sampledPop][r.sourcePop][r.migrantTime];
  }
  for (int j = 1; j <= P; ++j) {
    tabulateMigrationColumn(P, j, chain.migmat, t.logRate, t.logStay);
    tabulateMigrationColumn(P, j, chain.migmat, t.logRateNew, t.logStayNew);
  }

  t.tinyFrequencies = 0;
  for (int k = 1; k <= P; ++k) {
    t.logOneMinusF[k] = std::log(1 - chain.Fvalue[k]);
    for (int l = 1; l <= L; ++l) t.minFrequency[k][l] = smallestFrequency(chain.pmat[k][l], data.nAlleles[l]);
    for (int l = 1; l <= L; ++l)
      for (int a = 0; a < data.nAlleles[l]; ++a) {
        t.logP[k][l][a] = std::log(chain.pmat[k][l][a]);
        if (chain.pmat[k][l][a] < LikelihoodTables::kTinyFrequency) ++t.tinyFrequencies;
      }
  }

  for (int k = 0; k <= P; ++k) {
    t.heterozygousCells[k] = 0;
    t.homozygousSlotCount[k] = 0;
    for (int l = 0; l <= L; ++l)
      for (int a = 0; a < t.alleleSlots; ++a) {
        t.homozygousCells[k][l][a] = 0;
        t.heterozygousCarriers[k][l][a] = 0;
        t.homozygoteKnown[k][l][a] = false;
      }
  }
  for (int i = 1; i <= N; ++i) countOwnGenotypes(t, data.individuals[i], 1);

  for (int i = 1; i <= N; ++i) {
    const Individual& r = data.individuals[i];
    t.ancestry[i] = {static_cast<std::uint16_t>(r.sampledPop), static_cast<std::uint16_t>(r.sourcePop),
                     static_cast<std::uint16_t>(r.migrantTime)};
    for (int l = 1; l <= L; ++l) {
      t.cacheByLocus[l][i] = chain.logLXCache[i][l];
      copyGenotype(t, i, l, r.genotype[l][0], r.genotype[l][1]);
    }
  }

  clearList(t.frequencyUsers, P, N);
  clearList(t.offspringUsers, P, N);
  t.offspringOfTheirOwn = 0;
  clearList(t.inbreedingUsers, P, N);
  for (int i = 1; i <= N; ++i) {
    const Individual& r = data.individuals[i];
    addAncestry(t, i, r.sampledPop, r.sourcePop, r.migrantTime);
  }

  t.nMissingEntries = 0;
  for (int i = 1; i <= N; ++i) {
    if (data.hasMissing[i] != 1) continue;
    for (int l = 1; l <= L; ++l)
      if (data.missingGenotype[i][l] == 1) {
        t.missingEntries[t.nMissingEntries][0] = i;
        t.missingEntries[t.nMissingEntries][1] = l;
        ++t.nMissingEntries;
      }
  }

  clearRowSummaries(t.rows, N);

  chain.scratch.proposalStamp = 0;
  chain.scratch.homozygoteStamp.fill(0);

  GenotypeSumTracker& s = t.sum;
  s = GenotypeSumTracker{};
  s.cellGamma = 2.0 * (static_cast<double>(N) * L) * kUnitRoundoff;
  s.exact = chain.exactGenotypeSum;
  double absSum = 0;
  const double sequential = sequentialCacheSum(chain.logLXCache, N, L, absSum);
  t.total.clear();
  t.totalKept = true;
  t.cellsWritten = 0;
  if (s.exact) {
    for (int i = 1; i <= N; ++i)
      for (int l = 1; l <= L; ++l) t.total.add(chain.logLXCache[i][l]);
  }
  restartSumTracker(chain, s.exact ? t.total.rounded() : sequential, absSum);
  t.built = true;
}

double sequentialCacheSum(const Table2<double>& table, int nInd, int nLoci, double& absSum) {
  // The same running sum as sumLocusLogL; the second accumulator does not
  // touch it.
  double sum = 0, abs = 0;
  for (int i = 1; i <= nInd; ++i)
    for (int l = 1; l <= nLoci; ++l) {
      const double c = table[i][l];
      sum += c;
      abs += std::fabs(c);
    }
  absSum = abs;
  return sum;
}

void formExactSums(const ChainState& chain, bool unchanged, ExactSums& sums) {
  const LikelihoodTables& t = chain.tables;
  if (t.sum.settled) {
    sums.oldSum = chain.logLX;
    sums.oldAbs = t.sum.absSum;
  } else {
    sums.oldSum = sequentialCacheSum(chain.logLXCache, t.nIndividuals, t.nLoci, sums.oldAbs);
  }
  if (unchanged) {
    sums.newSum = sums.oldSum;
    sums.newAbs = sums.oldAbs;
  } else {
    sums.newSum = sequentialCacheSum(chain.logLXCacheNew, t.nIndividuals, t.nLoci, sums.newAbs);
  }
}

void syncProposalCache(ChainState& chain) {
  if (!chain.tables.proposalCacheLags) return;
  // The two tables have one shape: the rows of the individuals (row 0
  // included, which nobody writes), one block copied onto the other.
  const std::size_t cells = static_cast<std::size_t>(chain.tables.nIndividuals + 1) * chain.logLXCache.cols();
  std::copy(chain.logLXCache.data(), chain.logLXCache.data() + cells, chain.logLXCacheNew.data());
  chain.tables.proposalCacheLags = false;
}

void restartAfterExactTest(ChainState& chain, bool accepted, const ExactSums& sums) {
  // With exact sums the accepted cells are taken into the total as they are
  // written, and acceptUnsettledChange follows: nothing to restart.
  if (chain.tables.sum.exact) return;
  if (accepted)
    restartSumTracker(chain, sums.newSum, sums.newAbs);
  else
    restartSumTracker(chain, sums.oldSum, sums.oldAbs);
}

void restartSumTracker(ChainState& chain, double exact, double absSum) {
  GenotypeSumTracker& s = chain.tables.sum;
  chain.logLX = exact;
  s.settled = true;
  s.estimate = exact;
  s.absSum = absSum;
  // absSum is a floating-point sum of the n absolute values: the real sum R
  // satisfies |absSum - R| <= gamma_{n-1} R, so R <= absSum / (1 - gamma)
  // <= absSum (1 + 2 gamma) while gamma <= 1/2.
  s.absSlack = 2 * s.cellGamma * absSum;
  // |exact - real sum| <= gamma_{n-1} R.
  s.estimateError = s.cellGamma * (absSum + s.absSlack);
  chain.tables.rows.absAtRestart = absSum;
}

double cacheAbsBound(const GenotypeSumTracker& s) { return (s.absSum + s.absSlack) * kBoundWiden; }

double sumOperandsBound(const GenotypeSumTracker& s) { return s.exact ? 0.0 : 4 * cacheAbsBound(s); }

namespace {

// The exact sum of the cache: the kept total, or formed afresh.
ExactSum cacheExactSum(const ChainState& chain) {
  const LikelihoodTables& t = chain.tables;
  if (t.totalKept) return t.total;
  ExactSum total;
  for (int i = 1; i <= t.nIndividuals; ++i)
    for (int l = 1; l <= t.nLoci; ++l) total.add(chain.logLXCache[i][l]);
  return total;
}

}  // namespace

double exactChange(const ChainState& chain, const ExactSum& delta) {
  const LikelihoodTables& t = chain.tables;
  // A finite bound on the absolute sum says every cell is finite.
  const bool finiteCache = t.totalKept ? t.total.finite() : cacheIsFinite(t.sum);
  if (finiteCache && delta.finite()) return delta.rounded();
  const ExactSum total = cacheExactSum(chain);
  ExactSum fresh = total;
  fresh.add(delta);
  return ExactSum::roundedDifference(fresh, total);
}

double differenceSpread(const GenotypeSumTracker& s, const CellChanges& ch) {
  // Let D be the real sum of the real differences new_k - old_k of the m
  // changed cells; the real sums of the cache before and after differ by
  // exactly D. ch.difference sums the m rounded differences, in whatever
  // order the move added them: each term meets at most m + 1 roundings (its
  // subtraction and at most m additions), so |ch.difference - D| <=
  // gamma_{m+1} sum|new_k - old_k|, and ch.absDifference >= (1 - gamma_{m+1})
  // sum|new_k - old_k|; with m u tiny this is at most 2 (m + 1) u ch.absDifference.
  const double m = ch.cells;
  const double errD = 2 * (m + 1) * kUnitRoundoff * ch.absDifference + ch.extraError;
  if (s.exact) {
    // The statistic reads round(D), within u |D| of D, and |D| <= |ch.difference| + errD.
    return (errD + 2 * kUnitRoundoff * (std::fabs(ch.difference) + errD)) * kBoundWiden;
  }
  // Real sums of |cells| before (Aold) and after: |new_k| <= |old_k| +
  // |new_k - old_k|, so Anew <= Aold + sum|new_k - old_k| <= Aold + 2 ch.absDifference.
  const double aOld = cacheAbsBound(s);
  const double aNew = aOld + 2 * ch.absDifference;
  // Sold and Snew, the sequential sums, are within gamma_{n-1} Aold and
  // gamma_{n-1} Anew of the real sums, and the subtraction Snew - Sold rounds
  // by at most u |Snew - Sold| <= u (1 + gamma) (Aold + Anew).
  const double spread = errD + s.cellGamma * (aNew + aOld) + 4 * kUnitRoundoff * (aOld + aNew);
  return spread * kBoundWiden;
}

bool cacheIsFinite(const GenotypeSumTracker& s) { return std::isfinite(s.absSum) && std::isfinite(s.absSlack); }

void acceptUnsettledChange(ChainState& chain, const CellChanges& ch) {
  GenotypeSumTracker& s = chain.tables.sum;
  const double m = ch.cells;
  if (s.exact) {
    // logLX waits for the cells to reach the total; the bound on the
    // absolute sum grows as below.
    s.absSum = s.absSum + ch.absDifference;
    s.absSlack = s.absSlack + 2 * (m + 1) * kUnitRoundoff * ch.absDifference + 2 * kUnitRoundoff * s.absSum;
    s.settled = false;
    return;
  }
  // The real sum moves by D; the estimate by ch.difference (within
  // 2 (m + 1) u ch.absDifference of D, see differenceSpread), rounded once
  // more when added: at most 2 u of the result.
  s.estimate = s.estimate + ch.difference;
  s.estimateError =
      s.estimateError + 2 * (m + 1) * kUnitRoundoff * ch.absDifference + 2 * kUnitRoundoff * std::fabs(s.estimate);
  // The real sum of |cells| grows by at most sum|new_k - old_k|, within
  // 2 (m + 1) u of ch.absDifference; the addition rounds by at most 2 u of its
  // result. The bound only grows until the next settlement restarts it.
  s.absSum = s.absSum + ch.absDifference;
  s.absSlack = s.absSlack + 2 * (m + 1) * kUnitRoundoff * ch.absDifference + 2 * kUnitRoundoff * s.absSum;
  s.settled = false;
}

namespace {

constexpr std::int64_t kBinadeLow = (std::int64_t{1} << 52) + 1;   // 2^52 + 1
constexpr std::int64_t kBinadeHigh = (std::int64_t{1} << 53) - 1;  // 2^53 - 1

// 2^k for a normal power of two (|k| <= 1022), as ldexp(1, k) gives it.
inline double powerOfTwo(int k) { return std::bit_cast<double>(static_cast<std::uint64_t>(1023 + k) << 52); }

// Why a summary gives the sequential sum: let the running sum x entering a
// cell be a double with 2^E <= |x| < 2^(E+1); it is a multiple of q =
// 2^(E-52), x = q X with X an integer. The cell c is scaled exactly to c/q
// (a power of two; checked by scaling back) and, when c/q is not half-way
// between integers, has one nearest integer r. If the result y = q (X + r)
// satisfies 2^E + q <= |y| <= 2^(E+1) - q, the real x + c, within q/2 of y,
// lies inside the binade, where the doubles are exactly the multiples of q;
// round to nearest then gives y. Every running total X + P_j of a row (P_j =
// r_1 + ... + r_j) lies between X + (sum of the negative r) and X + (sum of
// the positive r); when both stay, with the sign of X, within [2^52 + 1,
// 2^53 - 1], the row adds exactly q P_L. |c/q| < cellBound <= 2^51 keeps every integer
// exact in a double and every total within 64 bits, and lets
// (v + 1.5 2^52) - 1.5 2^52 round v to an integer: the sum lies in
// [2^52, 2^53), where the doubles are the integers, so rounding to nearest
// (the mode the whole chain computes in) keeps the nearest one, and the
// subtraction is exact.
bool roundCell(double c, double scale, double unscale, double bound, std::int64_t& r) {
  constexpr double kShift = 0x1.8p52;
  const double v = c * scale;
  if (!(std::fabs(v) < bound) || v * unscale != c) return false;
  const double rounded = (v + kShift) - kShift;
  if (std::fabs(v - rounded) == 0.5) return false;  // half-way; v - rounded is exact for |v| < 2^51
  r = static_cast<std::int64_t>(rounded);
  return true;
}

void addRounded(RowSummaries& rows, int ind, std::int64_t r, int sign) {
  if (r == RowSummaries::kUnsummarised) {
    rows.row[ind].unsummarised += sign;
    return;
  }
  rows.row[ind].total += sign * r;
  if (r < 0) rows.row[ind].negative += sign * r;
  if (r > 0) rows.row[ind].positive += sign * r;
}

// The same change in the sums of a summarised block (b valid).
void addRoundedToBlock(RowSummaries& rows, int b, std::int64_t r, int sign) {
  rows.blockTotal[b] += sign * r;
  if (r < 0) rows.blockNegative[b] += sign * r;
  if (r > 0) rows.blockPositive[b] += sign * r;
}

// Summarises block b for E from its rows first..last when every one of them
// is summarised for E with an r for each cell. A row summarised for another E
// is left to the row-by-row sum, which summarises it for the E at its own
// place: forcing the E of the block's start on every row would summarise the
// rows of a block where the running sum leaves its binade twice on every sum.
void summariseBlock(RowSummaries& rows, int b, int first, int last, int E);

void summariseRow(const ChainState& chain, RowSummaries& rows, int ind, int nLoci, int E, double scale,
                  double unscale) {
  rows.blockExponent[ind / RowSummaries::kBlockRows] = RowSummaries::kNoExponent;
  rows.row[ind].exponent = E;
  rows.row[ind].unsummarised = 0;
  rows.row[ind].total = rows.row[ind].negative = rows.row[ind].positive = 0;
  for (int l = 1; l <= nLoci; ++l) {
    std::int64_t r;
    if (!roundCell(chain.logLXCache[ind][l], scale, unscale, rows.cellBound, r)) r = RowSummaries::kUnsummarised;
    addRounded(rows, ind, r, 1);
  }
}

void summariseBlock(RowSummaries& rows, int b, int first, int last, int E) {
  std::int64_t total = 0, negative = 0, positive = 0;
  for (int i = first; i <= last; ++i) {
    if (rows.row[i].exponent != E || rows.row[i].unsummarised != 0) return;
    total += rows.row[i].total;
    negative += rows.row[i].negative;
    positive += rows.row[i].positive;
  }
  rows.blockExponent[b] = E;
  rows.blockTotal[b] = total;
  rows.blockNegative[b] = negative;
  rows.blockPositive[b] = positive;
}

}  // namespace

void clearRowSummaries(RowSummaries& rows, int nInd) {
  for (int i = 0; i <= nInd; ++i) rows.row[i].exponent = RowSummaries::kNoExponent;
  for (std::int32_t& e : rows.blockExponent) e = RowSummaries::kNoExponent;
}

void writeCacheCell(ChainState& chain, int ind, int locus, double value) {
  // The value overwritten, from the copy by locus (the same double).
  const double before = chain.tables.cacheByLocus[locus][ind];
  chain.logLXCache[ind][locus] = value;
  chain.tables.cacheByLocus[locus][ind] = value;
  if (chain.tables.sum.exact) {
    // The row summaries serve only the sequential sum.
    if (chain.tables.totalKept) chain.tables.total.addChange(value, before);
    ++chain.tables.cellsWritten;
    return;
  }
  RowSummaries& rows = chain.tables.rows;
  const RowSummary& row = rows.row[ind];
  if (row.exponent == RowSummaries::kNoExponent) return;
  // The r the summary holds for this cell: the same function of the same
  // value as when it was summarised.
  // A summary's E lies within [-900, 900] (summarisedCacheSum), so both
  // scales are normal powers of two, those the summary was formed with.
  const double scale = powerOfTwo(52 - row.exponent), unscale = powerOfTwo(row.exponent - 52);
  std::int64_t old;
  if (!roundCell(before, scale, unscale, rows.cellBound, old)) old = RowSummaries::kUnsummarised;
  addRounded(rows, ind, old, -1);
  std::int64_t r;
  if (!roundCell(value, scale, unscale, rows.cellBound, r)) r = RowSummaries::kUnsummarised;
  addRounded(rows, ind, r, 1);
  const int b = ind / RowSummaries::kBlockRows;
  if (rows.blockExponent[b] == RowSummaries::kNoExponent) return;
  if (r == RowSummaries::kUnsummarised) {
    rows.blockExponent[b] = RowSummaries::kNoExponent;
    return;
  }
  addRoundedToBlock(rows, b, old, -1);  // a summarised block has no cell without an r
  addRoundedToBlock(rows, b, r, 1);
}

void writeCacheRow(ChainState& chain, int ind) {
  // Three different tables: no store changes what the loop reads.
  double* __restrict const row = chain.logLXCache[ind];
  const double* __restrict const rowNew = chain.logLXCacheNew[ind];
  double* __restrict const byLocus = chain.tables.cacheByLocus.data() + ind;
  const std::size_t stride = chain.tables.cacheByLocus.cols();
  const int L = chain.tables.nLoci;
  if (chain.tables.sum.exact && chain.tables.totalKept) {
    ExactSum& total = chain.tables.total;
    for (int l = 1; l <= L; ++l) {
      const double cell = rowNew[l];
      total.addChange(cell, row[l]);
      row[l] = cell;
      byLocus[static_cast<std::size_t>(l) * stride] = cell;
    }
  } else {
    for (int l = 1; l <= L; ++l) {
      const double cell = rowNew[l];
      row[l] = cell;
      byLocus[static_cast<std::size_t>(l) * stride] = cell;
    }
  }
  chain.tables.cellsWritten += L;
  chain.tables.rows.row[ind].exponent = RowSummaries::kNoExponent;
  chain.tables.rows.blockExponent[ind / RowSummaries::kBlockRows] = RowSummaries::kNoExponent;
}

double summarisedCacheSum(ChainState& chain) {
  const LikelihoodTables& t = chain.tables;
  RowSummaries& rows = chain.tables.rows;
  const int N = t.nIndividuals, L = t.nLoci;
  double x = 0;
  int i = 1;
  while (i <= N) {
    int e = 0;
    if (x != 0 && std::isfinite(x)) std::frexp(x, &e);  // |x| in [2^(e-1), 2^e)
    const int E = e - 1;
    if (x != 0 && std::isfinite(x) && E >= -900 && E <= 900) {
      const double q = std::ldexp(1.0, E - 52), scale = std::ldexp(1.0, 52 - E);
      std::int64_t X = static_cast<std::int64_t>(x / q);  // exact: x is a multiple of q below 2^53 q
      const bool negative = X < 0;
      for (; i <= N; ++i) {
        // A whole block at once, when every running total inside it stays
        // in the binade: a row's running totals lie between X + its negative
        // and X + its positive part, and X grows by the rows before it, so
        // every running total of the block lies between X + the block's
        // negative and X + its positive sum. Each row would then pass the
        // test below, and the block adds what its rows add, one by one.
        constexpr int B = RowSummaries::kBlockRows;
        if (i % B == 0 && i + B - 1 <= N) {
          const int b = i / B;
          if (rows.blockExponent[b] != E) summariseBlock(rows, b, i, i + B - 1, E);
          if (rows.blockExponent[b] == E) {
            const std::int64_t lo = X + rows.blockNegative[b], hi = X + rows.blockPositive[b];
            const bool inside =
                negative ? (lo >= -kBinadeHigh && hi <= -kBinadeLow) : (lo >= kBinadeLow && hi <= kBinadeHigh);
            if (inside) {
              X += rows.blockTotal[b];
              i += B - 1;
              continue;
            }
          }
        }
        if (rows.row[i].exponent != E) summariseRow(chain, rows, i, L, E, scale, q);
        if (rows.row[i].unsummarised != 0) break;
        const std::int64_t lo = X + rows.row[i].negative, hi = X + rows.row[i].positive;
        const bool inside =
            negative ? (lo >= -kBinadeHigh && hi <= -kBinadeLow) : (lo >= kBinadeLow && hi <= kBinadeHigh);
        if (!inside) break;
        X += rows.row[i].total;
      }
      x = static_cast<double>(X) * q;  // |X| < 2^53: exact
      if (i > N) break;
    }
    // The row the summaries cannot take, added as sumLocusLogL adds it.
    for (int l = 1; l <= L; ++l) x += chain.logLXCache[i][l];
    ++i;
  }
  return x;
}

void settleLogLX(ChainState& chain) {
  LikelihoodTables& t = chain.tables;
  if (t.sum.settled) return;
  ++t.sum.settlements;
  GenotypeSumTracker& s = t.sum;
  if (s.exact) {
    if (!t.totalKept) t.total = cacheExactSum(chain);
    // Kept from here on unless more cells were written since the last
    // settlement than the table holds.
    const double cells = static_cast<double>(t.nIndividuals) * t.nLoci;
    t.totalKept = static_cast<double>(t.cellsWritten) <= cells;
    t.cellsWritten = 0;
    const double total = t.total.rounded();
    if (cacheIsFinite(s) && s.absSum + s.absSlack <= 1.25 * t.rows.absAtRestart) {
      chain.logLX = total;
      s.settled = true;
      s.estimate = total;
      return;
    }
    // The bound on the absolute sum has grown: formed afresh (the pass's own
    // sum is not used).
    double absSum = 0;
    sequentialCacheSum(chain.logLXCache, t.nIndividuals, t.nLoci, absSum);
    restartSumTracker(chain, total, absSum);
    return;
  }
  if (cacheIsFinite(s) && s.absSum + s.absSlack <= 1.25 * t.rows.absAtRestart) {
    // The bound on the absolute sum has not grown much: keep it.
    chain.logLX = summarisedCacheSum(chain);
    s.settled = true;
    s.estimate = chain.logLX;
    s.estimateError = s.cellGamma * cacheAbsBound(s);  // |logLX - real| <= gamma_{n-1} A
    return;
  }
  double absSum = 0;
  const double exact = sequentialCacheSum(chain.logLXCache, t.nIndividuals, t.nLoci, absSum);
  restartSumTracker(chain, exact, absSum);
}

double settledLogLX(const ChainState& chain) {
  const LikelihoodTables& t = chain.tables;
  if (t.sum.settled) return chain.logLX;
  if (t.sum.exact) return cacheExactSum(chain).rounded();
  double absSum = 0;
  return sequentialCacheSum(chain.logLXCache, t.nIndividuals, t.nLoci, absSum);
}

void moveAncestryInLists(LikelihoodTables& t, const Individual& r, int ind, int M, int time, int M2, int time2) {
  const int S = r.sampledPop;
  removeAncestry(t, ind, S, M, time);
  addAncestry(t, ind, S, M2, time2);
  Individual before = r, after = r;
  before.sourcePop = M;
  before.migrantTime = time;
  after.sourcePop = M2;
  after.migrantTime = time2;
  countOwnGenotypes(t, before, -1);
  countOwnGenotypes(t, after, 1);
  t.ancestry[ind].source = static_cast<std::uint16_t>(M2);
  t.ancestry[ind].time = static_cast<std::uint16_t>(time2);
}

}  // namespace migrastat
