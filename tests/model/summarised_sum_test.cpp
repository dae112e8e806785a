// The sequential sum of the genotype cache formed from row summaries against
// the plain running sum, bit for bit, on caches built to cross binades, to
// hold cells half-way between the multiples of the running sum's spacing,
// and to hold zeros, signed zeros and non-finite cells.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>

#include "model/chain_state.h"
#include "model/genotype_likelihood.h"
#include "model/likelihood_tables.h"

namespace migrastat {
namespace {

// Unlike ==, comparing bytes tells 0.0 from -0.0 and accepts a NaN that matches another in sign
// and payload.
bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A chain state with only its genotype cache and row summaries in use. Cells are written through
// the cache functions, not straight into logLXCache, so that the summaries can follow each change.
struct Cache {
  std::unique_ptr<ChainState> chain = std::make_unique<ChainState>();
  int N, L;
  // summarisedCacheSum receives nothing but the chain, so the dimensions must be in its tables
  // before the first sum.
  Cache(int nInd, int nLoci) : N(nInd), L(nLoci) {
    chain->tables.nIndividuals = N;
    chain->tables.nLoci = L;
    clearRowSummaries(chain->tables.rows, N);
  }
  void set(int i, int l, double v) { writeCacheCell(*chain, i, l, v); }
  ::testing::AssertionResult agrees() {
    const double plain = sumLocusLogL(N, L, chain->logLXCache);
    const double summarised = summarisedCacheSum(*chain);
    if (sameBits(plain, summarised)) return ::testing::AssertionSuccess();
    // Hexadecimal output shows every bit, so a difference in the last place stays visible.
    return ::testing::AssertionFailure() << std::hexfloat << "plain " << plain << ", summarised " << summarised;
  }
};

// Compares the two sums on a fresh cache, again with nothing changed, and after each of 40 rounds
// of edits, so that old and renewed row summaries are mixed.
TEST(SummarisedCacheSum, EqualsTheRunningSumOnVariedCachesAndAfterChanges) {
  std::mt19937_64 gen(11);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  struct Shape {
    const char* what;
    int N, L;
    double (*cell)(std::mt19937_64&, std::uniform_real_distribution<double>&, int i, int l);
  };
  const Shape shapes[] = {
      {"log-likelihood cells", 3000, 20,
       [](std::mt19937_64& g, std::uniform_real_distribution<double>& u, int, int) {
         // The added 1e-9 keeps the logarithm finite when a draw is 0; no cell falls below about
         // -20.7.
         return std::log(u(g) * u(g) + 1e-9);
       }},
      {"mixed signs around zero", 800, 7,
       [](std::mt19937_64& g, std::uniform_real_distribution<double>& u, int, int) { return 2 * u(g) - 1; }},
      {"half-way cells: -(1 + 2^-43) against sums of 1024 to 2048", 400, 10,
       [](std::mt19937_64& g, std::uniform_real_distribution<double>& u, int i, int l) {
         // Between 1024 and 2048 doubles are 2^-42 apart, so the 2^-43 here lands on a tie, and
         // which way it rounds depends on the last bit of the sum so far.
         if ((i * 10 + l) % 3 == 0) return -(1 + 0x1p-43);
         // The quarters are exact, from 0 to -1.75; the extra 2^-44 is half the spacing for sums
         // of 512 to 1024.
         return -std::floor(8 * u(g)) * 0.25 - ((i + l) % 5 == 0 ? 0x1p-44 : 0.0);
       }},
      {"zeros and signed zeros", 300, 5,
       [](std::mt19937_64& g, std::uniform_real_distribution<double>& u, int i, int) {
         const double v = u(g);
         // The first 19 rows hold nothing but zeros, negative in odd rows, so the running sum is
         // still zero when row 20 begins.
         if (i < 20 || v < 0.3) return (i % 2) ? -0.0 : 0.0;
         return -v;
       }},
      {"huge and tiny cells", 200, 6,
       [](std::mt19937_64& g, std::uniform_real_distribution<double>& u, int, int) {
         const double v = u(g);
         // Even if all 1200 cells were huge they would stay below 1e299 each, so the total cannot
         // overflow, also after the tripling below.
         return v < 0.1 ? -1e300 * v : v < 0.2 ? -1e-300 * v : -v * 100;
       }},
  };
  for (const Shape& s : shapes) {
    SCOPED_TRACE(s.what);
    Cache c(s.N, s.L);
    for (int i = 1; i <= s.N; ++i)
      for (int l = 1; l <= s.L; ++l) c.set(i, l, s.cell(gen, unit, i, l));
    ASSERT_TRUE(c.agrees());
    ASSERT_TRUE(c.agrees()) << "again, from the summaries";
    for (int round = 0; round < 40; ++round) {
      // A few cells change, as after a move; the other rows keep their summaries.
      for (int k = 0; k < 1 + round % 7; ++k) {
        const int i = 1 + static_cast<int>(gen() % s.N), l = 1 + static_cast<int>(gen() % s.L);
        // Odd rounds triple the new value, which takes cells outside the range the cache was first
        // filled with.
        c.set(i, l, s.cell(gen, unit, i, l) * (round % 2 ? 3.0 : 1.0));
      }
      if (round % 5 == 0) {
        // A whole row rewritten, as an accepted inbreeding move does.
        const int i = 1 + static_cast<int>(gen() % s.N);
        // writeCacheRow is given no values, only the row, so the proposal cache must hold the
        // whole row before the call.
        for (int l = 1; l <= s.L; ++l) c.chain->logLXCacheNew[i][l] = s.cell(gen, unit, i, l);
        writeCacheRow(*c.chain, i);
      }
      ASSERT_TRUE(c.agrees()) << "round " << round;
    }
  }
}

TEST(SummarisedCacheSum, NonFiniteCellsGiveTheRunningSumsNonFiniteResult) {
  const double inf = std::numeric_limits<double>::infinity();
  for (double odd : {-inf, inf, std::numeric_limits<double>::quiet_NaN()}) {
    Cache c(50, 4);
    for (int i = 1; i <= 50; ++i)
      for (int l = 1; l <= 4; ++l) c.set(i, l, -0.5 * i - l);
    ASSERT_TRUE(c.agrees());
    // The finite sum has already been checked, so this replaces a cell in a row that was summed
    // before.
    c.set(17, 2, odd);
    EXPECT_TRUE(c.agrees());
    // Row 30 is added after row 17: a sum already at +infinity turns into NaN, one at -infinity
    // stays there, and NaN remains NaN.
    c.set(30, 1, -inf);
    EXPECT_TRUE(c.agrees());
  }
}

}  // namespace
}  // namespace migrastat
