#include "checkpoint/chain_record.h"

#include <bit>
#include <cmath>

#include "checkpoint/byte_codec.h"
#include "checkpoint/checkpoint_error.h"
#include "model/ancestry_likelihood.h"
#include "model/genotype_likelihood.h"
#include "model/likelihood_tables.h"
#include "numeric/log_gamma.h"

namespace migrastat {
namespace {

bool sameBits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

std::int64_t floorDiv(std::int64_t a, std::int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// Samples held by the ring store.
int storedSlots(std::int32_t sampleCount) { return sampleCount < storeCapacity ? sampleCount : storeCapacity; }

void writeCounts(ByteWriter& w, const GenotypeData& d) {
  w.i32(d.nIndividuals);
  w.i32(d.nPops);
  w.i32(d.nLoci);
  for (int l = 1; l <= d.nLoci; ++l) w.i32(d.nAlleles[l]);
  w.i32(d.nMissingGenotypes);
}

void checkCounts(ByteReader& r, const GenotypeData& d) {
  bool same = r.i32() == d.nIndividuals;
  same = r.i32() == d.nPops && same;
  const std::int32_t loci = r.i32();
  if (!same || loci != d.nLoci) r.fail("its chain is not one of the data in the genotype file");
  for (int l = 1; l <= d.nLoci; ++l)
    if (r.i32() != d.nAlleles[l]) r.fail("its chain is not one of the data in the genotype file");
  if (r.i32() != d.nMissingGenotypes) r.fail("its chain is not one of the data in the genotype file");
}

// The chain's and the tallies' fields, in their order in the record, listed
// once for both directions: Fields is FieldWriter (data, chain and tallies
// const) or FieldReader, whose checks refuse a damaged record where it reads.

// The chain's real state: frequencies, inbreeding, rates, each individual's
// ancestry and imputed genotypes, and the scores.
template <class Fields, class Data, class Chain>
void chainFields(Fields& f, Data& d, Chain& s) {
  const int N = d.nIndividuals, P = d.nPops, L = d.nLoci;
  for (int p = 1; p <= P; ++p)
    for (int l = 1; l <= L; ++l)
      for (int a = 0; a < d.nAlleles[l]; ++a) f.f64(s.pmat[p][l][a]);
  for (int p = 1; p <= P; ++p) f.f64(s.Fvalue[p]);
  for (int i = 1; i <= P; ++i)
    for (int j = 1; j <= P; ++j) f.f64(s.migmat[i][j]);
  for (int i = 1; i <= N; ++i) {
    auto& ind = d.individuals[i];
    f.i32(ind.sourcePop);
    f.i32(ind.migrantTime);
    // The moves read tables at these indices: only ancestries a chain can
    // reach are taken (a non-migrant comes from where it was sampled).
    f.require(
        [&ind, P] {
          const std::int32_t M = ind.sourcePop, t = ind.migrantTime;
          return M >= 1 && M <= P && t >= 0 && t < nTimeClasses && (t == 0) == (M == ind.sampledPop);
        },
        [i] { return "the ancestry it holds for individual " + std::to_string(i) + " is not possible"; });
    if (d.hasMissing[i] == 1)
      for (int l = 1; l <= L; ++l)
        if (d.missingGenotype[i][l] == 1)
          for (int slot = 0; slot < 2; ++slot) {
            f.i32(ind.genotype[l][slot]);
            f.require(
                [&ind, &d, l, slot] { return ind.genotype[l][slot] >= 0 && ind.genotype[l][slot] < d.nAlleles[l]; },
                [i] {
                  return "an imputed allele of individual " + std::to_string(i) + " is not an allele of its locus";
                });
          }
  }
  f.f64(s.logLMt);
  f.f64(s.logLX);
  f.f64(s.lastTraceLogLMt);
  f.f64(s.lastTraceLogLX);
}

// The tallies of sampleCount samples: every count at most the samples it
// counts, the assignments of each individual and the imputations of each
// missing genotype adding up to them.
template <class Fields, class Data, class Tallies>
void tallyFields(Fields& f, Data& d, Tallies& t) {
  const int N = d.nIndividuals, P = d.nPops, L = d.nLoci;
  const std::int64_t n = t.sampleCount;
  constexpr const char* kOverCounted = "its tallies count more samples than were taken";
  for (int p = 1; p <= P; ++p)
    for (int l = 1; l <= L; ++l)
      for (int a = 0; a < d.nAlleles[l]; ++a) {
        f.f64(t.pmatMean[p][l][a]);
        f.f64(t.pmatVar[p][l][a]);
        for (int b = 1; b <= histBins; ++b) f.count(t.pmatHist(p, l, a, b), n, kOverCounted);
      }
  for (int p = 1; p <= P; ++p) {
    f.f64(t.FvalueMean[p]);
    f.f64(t.FvalueVar[p]);
    for (int b = 0; b < 2 * histBins; ++b) f.count(t.FvalueHist[p][b], n, kOverCounted);
  }
  for (int i = 1; i <= P; ++i)
    for (int j = 1; j <= P; ++j) {
      f.f64(t.migmatMean[i][j]);
      f.f64(t.migmatVar[i][j]);
      for (int b = 1; b <= histBins; ++b) f.count(t.migmatHist[i][j][b], n, kOverCounted);
    }
  for (int k = 1; k <= N; ++k) {
    std::int64_t sum = 0;
    for (int p = 1; p <= P; ++p)
      for (int time = 0; time < nTimeClasses; ++time) {
        f.count(t.assignCount(k, p, time), n, kOverCounted);
        sum += t.assignCount(k, p, time);
      }
    // Every sample assigns every individual once.
    f.require([sum, n] { return sum == n; }, "its assignment counts do not add up to its samples");
  }
  int rank = 0;
  for (int k = 1; k <= N; ++k) {
    if (d.hasMissing[k] != 1) continue;
    for (int l = 1; l <= L; ++l)
      if (d.missingGenotype[k][l] == 1) {
        std::int64_t sum = 0;
        // Every sample counts both imputed alleles.
        for (int a = 0; a < d.nAlleles[l]; ++a) {
          f.count(t.missingAlleleCount[rank][a], 2 * n, kOverCounted);
          sum += t.missingAlleleCount[rank][a];
        }
        f.require([sum, n] { return sum == 2 * n; }, "its imputation counts do not add up to its samples");
        ++rank;
      }
  }
  const int slots = storedSlots(t.sampleCount);
  for (int k = 0; k < slots; ++k) {
    f.f64(t.storedLogLMt[k]);
    f.f64(t.storedLogLX[k]);
    f.f64(t.storedLogLTotal[k]);
  }
  for (int i = 1; i <= P; ++i)
    for (int j = 1; j <= P; ++j)
      for (int k = 0; k < slots; ++k) f.f64(t.migmatStore[i][j][k]);
}

void writeTallies(ByteWriter& w, const GenotypeData& d, const PosteriorTallies& t) {
  FieldWriter f(w);
  f.i32(t.sampleCount);
  tallyFields(f, d, t);
}

void readTallies(ByteReader& r, const GenotypeData& d, std::int64_t expectedSamples, PosteriorTallies& t) {
  const std::int32_t n = r.i32();
  if (n != expectedSamples) r.fail("its tallies do not hold the samples of the iterations it has run");
  t.sampleCount = n;
  FieldReader f(r);
  tallyFields(f, d, t);
  t.storeNext = n % storeCapacity;
  t.storeWrapped = n >= storeCapacity;
}

// Everything the chain derives from its real state, as the initialisation
// and the moves leave it between two iterations.
void rebuildDerived(const GenotypeData& d, ChainState& s) {
  const int N = d.nIndividuals, P = d.nPops, L = d.nLoci;
  for (int p = 1; p <= P; ++p) {
    for (int l = 1; l <= L; ++l)
      for (int a = 0; a < d.nAlleles[l]; ++a) s.pmatNew[p][l][a] = s.pmat[p][l][a];
    s.FvalueNew[p] = s.Fvalue[p];
    for (int j = 1; j <= P; ++j) s.migmatNew[p][j] = s.migmat[p][j];
  }
  for (int i = 1; i <= N; ++i) {
    const Individual& r = d.individuals[i];
    Individual& n = s.individualsNew[i];
    for (int l = 1; l <= L; ++l) {
      n.genotype[l][0] = r.genotype[l][0];
      n.genotype[l][1] = r.genotype[l][1];
    }
    n.sourcePop = r.sourcePop;
    n.migrantTime = r.migrantTime;
    n.sampledPop = r.sampledPop;
  }
  for (int p = 1; p <= P; ++p) s.sampledCount[p] = 0;
  for (int i = 1; i <= N; ++i) ++s.sampledCount[d.individuals[i].sampledPop];
  s.ancestryLogConst = 0;
  for (int p = 1; p <= P; ++p) s.ancestryLogConst += logGamma(static_cast<float>(s.sampledCount[p] + 1));
  for (int i = 1; i <= N; ++i)
    for (int l = 1; l <= L; ++l) {
      s.logLXCache[i][l] = locusLogLikelihood(i, l, d.individuals, s.pmat, s.Fvalue);
      s.logLXCacheNew[i][l] = s.logLXCache[i][l];
    }
  // The scores of the last proposals are read only after a move has set them.
  s.logLXNew = s.logLX;
  s.logLMtNew = s.logLMt;
}

}  // namespace

std::int64_t samplesAmongFirst(const IterationSchedule& schedule, std::int64_t n) {
  const std::int64_t f = schedule.samplingFrequency;
  const std::int64_t lo = std::max<std::int64_t>(std::int64_t{schedule.burnIn} + 1, 0), hi = n - 1;
  if (f < 1 || hi < lo) return 0;
  return floorDiv(hi, f) - floorDiv(lo - 1, f);
}

std::string encodeChain(const GenotypeData& data, const ChainState& chain, const PosteriorTallies& tallies) {
  ByteWriter w;
  writeCounts(w, data);
  FieldWriter fields(w);
  chainFields(fields, data, chain);
  writeTallies(w, data, tallies);
  return w.take();
}

namespace {

// The derived tables and the check of the scores, after the state is read.
void finishRestoring(ByteReader& r, GenotypeData& data, ChainState& chain) {
  rebuildDerived(data, chain);
  // A chain's scores are always those its state gives, bit for bit.
  const double logLMt =
      ancestryLogLikelihood(data.nIndividuals, data.nPops, data.individuals, chain.migmat, chain.ancestryLogConst);
  const double logLX = cacheTotal(data.nIndividuals, data.nLoci, chain.logLXCache, chain.exactGenotypeSum);
  if (!sameBits(logLMt, chain.logLMt) || !sameBits(logLX, chain.logLX))
    r.fail("its log-likelihoods are not those of the chain it holds");
  // The tables the tabulated moves keep, from the restored state.
  buildLikelihoodTables(data, chain);
}

}  // namespace

std::string encodeHeatedChain(const GenotypeData& data, const ChainState& chain) {
  ByteWriter w;
  writeCounts(w, data);
  FieldWriter fields(w);
  chainFields(fields, data, chain);
  return w.take();
}

void restoreHeatedChain(std::string_view bytes, const std::string& what, GenotypeData& data, ChainState& chain) {
  ByteReader r(bytes, what);
  checkCounts(r, data);
  FieldReader fields(r);
  chainFields(fields, data, chain);
  r.expectEnd();
  finishRestoring(r, data, chain);
}

void restoreChain(std::string_view bytes, const std::string& what, const IterationSchedule& schedule,
                  std::int32_t doneIterations, GenotypeData& data, ChainState& chain, PosteriorTallies& tallies) {
  ByteReader r(bytes, what);
  checkCounts(r, data);
  FieldReader fields(r);
  chainFields(fields, data, chain);
  readTallies(r, data, samplesAmongFirst(schedule, doneIterations), tallies);
  r.expectEnd();
  finishRestoring(r, data, chain);
}

}  // namespace migrastat
