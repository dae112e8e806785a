#pragma once
// The tables of the tabulated engine: population lists, the bounded summaries
// of the genotype cache and the proposed cells of a move.
#include <bit>
#include <climits>
#include <array>
#include <cstdint>
#include <vector>

#include "data/genotype_data.h"
#include "numeric/exact_sum.h"

namespace migrastat {

struct ChainState;

// Individuals grouped by a population they draw on, in no particular order,
// with each one's place in its list (-1 when absent), so that one can be added
// or removed in constant time.
struct PopulationLists {
  std::vector<std::int32_t> count;  // [population]
  Table2<std::int32_t> member;      // [population][individual]
  Table2<std::int32_t> place;       // [population][individual]
  void shapeTables(const TableShape& shape) {
    count.assign(static_cast<std::size_t>(shape.populationRows), 0);
    member.resize(static_cast<std::size_t>(shape.populationRows), static_cast<std::size_t>(shape.individualRows));
    place.resize(static_cast<std::size_t>(shape.populationRows), static_cast<std::size_t>(shape.individualRows));
  }
};

// What the tabulated moves know of the sequential sum of the genotype cache
// (sumLocusLogL: individuals outer, loci inner, one running double) without
// forming it. Let u = 2^-53 and n the number of cells; gamma_k = k u / (1 - k u).
// A floating-point sum of n terms in any order differs from the real sum by at
// most gamma_{n-1} times the real sum of their absolute values.
//   settled:   ChainState::logLX holds the sequential sum of the cache.
//   estimate:  an approximation of the real sum of the cache, within
//              estimateError of it.
//   absSum + absSlack: at least the real sum of the absolute values of the cells.
// With exact sums (ChainState::exactGenotypeSum) logLX is instead the exact
// sum of the cache rounded once, which LikelihoodTables::total keeps: settled
// then says only whether logLX is that rounded total yet, and the estimate
// is not used.
struct GenotypeSumTracker {
  bool exact = false;
  bool settled = true;
  double estimate = 0;
  double estimateError = 0;
  double absSum = 0;
  double absSlack = 0;
  double cellGamma = 0;  // 2 n u, at least gamma_{n-1} while n u <= 1/2
  // How many Metropolis tests were decided, and how many of them needed the
  // sequential sums (they change nothing in the chain).
  std::int64_t decisions = 0;
  std::int64_t fallbacks = 0;
  std::int64_t unchangedDecisions = 0;  // the proposal changed no cell: d known exactly
  std::int64_t coarseDecisions = 0;     // decided on a first, coarser interval, before the finer estimate
  std::int64_t settlements = 0;
};

// The changes a move makes to m cells of the cache, summed as it computes them.
struct CellChanges {
  std::int32_t cells = 0;
  double difference = 0;     // sum of fl(new - old)
  double absDifference = 0;  // sum of |fl(new - old)|
  bool unchanged = true;     // every new cell is its old value, bit for bit
  // A bound on the error of difference beyond 2 (cells + 1) u absDifference,
  // for a difference formed otherwise than cell by cell.
  double extraError = 0;

  void add(double fresh, double old) {
    const double diff = fresh - old;
    ++cells;
    difference += diff;
    absDifference += diff < 0 ? -diff : diff;
    unchanged = unchanged && std::bit_cast<std::uint64_t>(fresh) == std::bit_cast<std::uint64_t>(old);
  }
  // Partial sums formed elsewhere over `count` more cells.
  void merge(std::int32_t count, double diff, double absDiff, bool same) {
    cells += count;
    difference += diff;
    absDifference += absDiff;
    unchanged = unchanged && same;
  }
};

// The sequential sum of the cache formed row by row from summaries. While
// the running sum stays within one binade [2^E, 2^(E+1)) (in magnitude), its
// representable values are the multiples of q = 2^(E-52), and adding a cell c
// rounds to the running sum plus q times c/q rounded to an integer r (when
// c/q is not half-way between two integers). A row summarised for one E holds
// the total, negative part and positive part of its cells' r, kept up to date
// as cells are written (the r of the cell overwritten is formed again from its
// value); a row that meets another E is summarised anew.
// The summary of one row, on half a cache line: a cell's write reads and
// updates all of it, and the rows of the users of a population, which lie
// mostly side by side, share lines two by two. Its scales 2^(52 - E) and
// 2^(E - 52) are formed from E where needed (rowScale).
struct alignas(32) RowSummary {
  std::int32_t exponent;      // E of the summary, or kNoExponent
  std::int32_t unsummarised;  // cells without an r for E
  std::int64_t total;
  std::int64_t negative;  // sum of the r below 0
  std::int64_t positive;  // sum of the r above 0
};
static_assert(sizeof(RowSummary) == 32);

struct RowSummaries {
  static constexpr std::int32_t kNoExponent = -100000;
  static constexpr std::int64_t kUnsummarised = INT64_MIN;  // r of a cell that has none
  std::vector<RowSummary> row;                              // [individual]
  // Blocks of kBlockRows rows (block b holds rows b kBlockRows to
  // b kBlockRows + kBlockRows - 1): a block whose blockExponent is E has every
  // row of it summarised for E with no cell left without an r, and holds the
  // sums of its rows' total, negative and positive; kNoExponent otherwise.
  // With |r| < cellBound, a power of two of at most 2^51 that keeps
  // kBlockRows x the cells of a row x cellBound + 2^53 below 2^63, these
  // sums stay within 64 bits (2^51 for rows of up to 34 cells).
  static constexpr std::int32_t kBlockRows = 64;
  double cellBound = 0x1p51;
  std::vector<std::int32_t> blockExponent;  // [block]
  std::vector<std::int64_t> blockTotal;
  std::vector<std::int64_t> blockNegative;
  std::vector<std::int64_t> blockPositive;
  double absAtRestart = 0;  // the absolute sum when the tracker last restarted from a full pass
};

// Values of the chain kept up to date by the tabulated moves instead of being
// recomputed: every entry is bit for bit the value the straightforward
// computation forms from the current state, since each is the same
// expression of the same operands.
struct LikelihoodTables {
  // Built from the state and kept up to date with it. The straightforward
  // moves do not keep them: a change of an ancestry they make clears it.
  bool built = false;
  std::int32_t nIndividuals = 0, nPops = 0, nLoci = 0;

  // logGamma(count + 1) in single precision, as the ancestry likelihood forms it.
  std::vector<double> logGammaOfCount;  // [count], 0..individualRows

  // Current individuals by [S][M][t]; every ancestry is within range.
  Table3<std::int32_t> counts;
  // log(t m[i][j]) for t = 1, 2 and i != j, and log(1 - s_i) of the column
  // sums of the ancestry likelihood; New: the migration move's proposal.
  Table3<double> logRate;  // [t][i][j]
  Table3<double> logRateNew;
  std::vector<double> logStay;  // [population]
  std::vector<double> logStayNew;

  // How many current frequencies (population, locus, allele) are below
  // kTinyFrequency: with none, every product of two is a normal double.
  static constexpr double kTinyFrequency = 0x1p-400;
  std::int32_t tinyFrequencies = 0;

  // The smallest current frequency of each (population, locus), or 1 when
  // all are larger: the inbreeding move's floor needs the smallest of a
  // population.
  Table2<double> minFrequency;  // [population][locus]

  // log pmat of the current frequencies, log(1 - F) of the current F.
  Table3<double> logP;  // [population][locus][allele]
  std::vector<double> logOneMinusF;

  // Genotypes of the own-population cells of each population (individuals
  // from x with t = 0 or 1, whose cells read F of x): heterozygous cells in
  // all, and homozygous cells by (locus, allele). With the current value of
  // such a homozygous cell, log(q q (1 - F) + F q), where known.
  std::vector<std::int32_t> heterozygousCells;
  Table3<std::int32_t> homozygousCells;
  // The same cells' heterozygous carriers of each (locus, allele) (a
  // heterozygote counts once for each of its two alleles).
  Table3<std::int32_t> heterozygousCarriers;
  Table3<double> homozygoteValue;
  Table3<std::uint8_t> homozygoteKnown;
  // The (locus, allele) slots of each population with at least one such
  // homozygous cell, as l alleleSlots + a, in no particular order, and each
  // listed slot's place in its list.
  std::int32_t alleleSlots = kAlleleSlots;
  std::vector<std::int32_t> homozygousSlotCount;
  Table2<std::int32_t> homozygousSlots;  // [population][slot]
  Table2<std::int32_t> homozygousSlotPlace;

  // Individuals whose cells read the frequencies of a population (migrants'
  // offspring read two), those of them that are migrants' offspring (t = 2),
  // and those whose cells read its F.
  PopulationLists frequencyUsers;
  PopulationLists offspringUsers;
  std::int32_t offspringOfTheirOwn = 0;  // migrants' offspring whose source is their sampled population
  PopulationLists inbreedingUsers;

  // The missing entries in rank order: individuals ascending, loci ascending.
  Table2<std::int32_t> missingEntries;  // [rank][individual, locus]
  std::int32_t nMissingEntries = 0;

  // Copies by locus of what the allele move reads of each user, so that its
  // pass over the users of one locus stays within a few dozen kilobytes: the
  // cache by [locus][individual] (written with it by writeCacheCell and
  // writeCacheRow), the genotypes by [locus][individual] (written with them
  // by the missing move) and each individual's ancestry (written with it by
  // moveAncestryInLists). Populations, alleles and time classes all fit in
  // 16 bits (a run beyond the capacities is refused beyond them).
  struct CompactAncestry {
    std::uint16_t sampled, source, time;
  };
  Table2<double> cacheByLocus;                           // [locus][individual]
  Table2<std::array<std::uint16_t, 2>> genotypeByLocus;  // [locus][individual]
  std::vector<CompactAncestry> ancestry;                 // [individual]

  void shapeTables(const TableShape& shape);

  GenotypeSumTracker sum;
  RowSummaries rows;

  // Whether ChainState::logLXCacheNew may still hold, at cells an accepted
  // allele move wrote, the values before it. That move writes each user's
  // cell of the cache, of its copy by locus and of its row summary, and
  // leaves the proposal copy behind: every other move writes the proposal
  // copy's cells it reads, and whatever reads the whole of it (the exact
  // sums) brings it up to date first (syncProposalCache).
  bool proposalCacheLags = false;

  // With exact sums: the exact sum of the cache, kept up to date by
  // writeCacheCell and writeCacheRow (each adds the new cell and subtracts
  // the one it overwrites) while totalKept; otherwise formed afresh from the
  // cache when logLX is next settled. An exact sum has no history, so either
  // way gives the same bits: keeping it costs a term or two a written cell,
  // forming it one a cell of the table, and each settlement chooses for the
  // cells to come from the cells written since the one before.
  ExactSum total;
  bool totalKept = true;
  std::int64_t cellsWritten = 0;
};

// Builds every table from the current state, with logLX settled (after
// finishInitialisation). Fails, leaving built false, when an ancestry is out
// of range; the straightforward moves then run.
void buildLikelihoodTables(const GenotypeData& data, ChainState& chain);

// log L(M,t|m) from the tables: the same terms, in the same order, as
// ancestryLogLikelihood over the individuals counted in counts, with the
// logarithms of logRate/logStay.
double tabulatedAncestryLogLikelihood(const LikelihoodTables& t, const Table3<double>& logRate,
                                      const std::vector<double>& logStay, double constTerm);

// The logarithms of column j of m into logRate/logStay.
void tabulateMigrationColumn(int nPops, int j, const Table2<double>& m, Table3<double>& logRate,
                             std::vector<double>& logStay);

// The sequential sum of a cache table (individuals outer, loci inner, one
// running double, as sumLocusLogL) and, alongside, the sum of absolute values.
double sequentialCacheSum(const Table2<double>& table, int nInd, int nLoci, double& absSum);

// The sequential sums of the cache (logLX when settled) and of the cache with
// a proposal's cells (logLXCacheNew; the same when the proposal left every
// cell unchanged), with their sums of absolute values.
struct ExactSums {
  double oldSum = 0, oldAbs = 0, newSum = 0, newAbs = 0;
};
void formExactSums(const ChainState& chain, bool unchanged, ExactSums& sums);

// Makes logLXCacheNew equal to logLXCache again when it lags behind it; to be
// called before a move writes its proposal's cells into it for the exact sums.
void syncProposalCache(ChainState& chain);

// After a test decided on the exact sums: logLX is the sum of the state kept.
void restartAfterExactTest(ChainState& chain, bool accepted, const ExactSums& sums);

// Makes logLX the sequential sum of the cache, when it is not already.
void settleLogLX(ChainState& chain);

// The sequential sum of the cache from the row summaries, bit for bit the
// value of sumLocusLogL, provided every cell was written by writeCacheCell
// since the tables were built.
double summarisedCacheSum(ChainState& chain);

// Leaves rows 0..nInd and every block without a summary.
void clearRowSummaries(RowSummaries& rows, int nInd);

// Writes one cell of the cache, keeping its row's summary up to date.
void writeCacheCell(ChainState& chain, int ind, int locus, double value);

// Writes a whole row of the cache from logLXCacheNew; its summary is formed
// anew when a sum next needs it.
void writeCacheRow(ChainState& chain, int ind);

// The sequential sum of the cache: logLX when settled, else formed afresh.
double settledLogLX(const ChainState& chain);

// logLX is now the sequential sum `exact` whose cells' absolute values add
// to absSum: the estimate restarts from it.
void restartSumTracker(ChainState& chain, double exact, double absSum);

// An upper bound on the real sum of |cells| of the cache.
double cacheAbsBound(const GenotypeSumTracker& s);

// What the two sequential sums add to the operands of a move's expression
// (4 cacheAbsBound, for Snew and Sold and the intermediates that hold them),
// and 0 with exact sums, where the expression reads the rounded change
// instead, whose size the changes already bound.
double sumOperandsBound(const GenotypeSumTracker& s);

// With exact sums: the genotype part of a move's statistic, the exact change
// of the cache rounded once, from the exact sum delta of the changed cells
// (the new ones added, the old ones subtracted): delta itself rounded when
// it and the cache are finite, else the difference of the rounded totals
// with and without it, as ExactSum::roundedDifference forms it.
double exactChange(const ChainState& chain, const ExactSum& delta);

// A bound on |fl(Snew - Sold) - changes.difference|, where Sold and Snew are
// the sequential sums of the cache before and after the changes; with exact
// sums, on |round(Snew - Sold) - changes.difference| for the exact sums.
double differenceSpread(const GenotypeSumTracker& s, const CellChanges& changes);

// Whether the cache is known to hold only finite cells, so that a change
// leaving every cell as it was leaves the sequential sum S exactly as it was
// and fl(S - S) = +0.
bool cacheIsFinite(const GenotypeSumTracker& s);

// An accepted change decided without the sequential sums: logLX is unsettled.
void acceptUnsettledChange(ChainState& chain, const CellChanges& changes);

// Moves a frequency user / inbreeding user between the lists, and its
// genotypes between the own-population counts, after its ancestry changed
// from (M, t) to (M2, t2).
void moveAncestryInLists(LikelihoodTables& t, const Individual& r, int ind, int M, int time, int M2, int time2);

// The population whose F the cells of r read (0 for none).
inline int ownCellsPopulation(const Individual& r) {
  return (r.migrantTime == 0 || r.migrantTime == 1) && (r.sourcePop == r.sampledPop || r.migrantTime == 1) ? r.sourcePop
                                                                                                           : 0;
}

// The smallest of the K frequencies p, or 1 when all are larger.
inline double smallestFrequency(const double* p, int K) {
  double m = 1;
  for (int k = 0; k < K; ++k)
    if (p[k] < m) m = p[k];
  return m;
}

// Records a new genotype (a, b) of individual ind at locus in the copies by locus.
inline void copyGenotype(LikelihoodTables& t, int ind, int locus, int a, int b) {
  t.genotypeByLocus[locus][ind][0] = static_cast<std::uint16_t>(a);
  t.genotypeByLocus[locus][ind][1] = static_cast<std::uint16_t>(b);
}

// Adds (sign 1) or removes (-1) one genotype of population x to the counts,
// listing a homozygous slot when its count leaves 0 and unlisting it when it
// returns to 0.
inline void countOwnGenotype(LikelihoodTables& t, int x, int locus, int a, int b, int sign) {
  if (a != b) {
    t.heterozygousCells[x] += sign;
    t.heterozygousCarriers[x][locus][a] += sign;
    t.heterozygousCarriers[x][locus][b] += sign;
    return;
  }
  std::int32_t& n = t.homozygousCells[x][locus][a];
  const std::int32_t slot = locus * t.alleleSlots + a;
  std::int32_t* listed = t.homozygousSlots[x];
  std::int32_t* place = t.homozygousSlotPlace[x];
  if (n == 0) {
    place[slot] = t.homozygousSlotCount[x];
    listed[t.homozygousSlotCount[x]++] = slot;
  }
  n += sign;
  if (n == 0) {
    const std::int32_t last = listed[--t.homozygousSlotCount[x]];
    listed[place[slot]] = last;
    place[last] = place[slot];
  }
}

}  // namespace migrastat
