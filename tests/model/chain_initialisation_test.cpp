/*
 * Feeds the initialisation of a chain a fixed script of uniform draws and checks the start values
 * that come out. The order of the draws is part of what is tested: imputed genotypes, inbreeding
 * values, the diagonal of the migration matrix, its other entries by column, ancestries, then
 * allele frequencies. Unstarted adds the individuals, runs initialiseChain, checks that the script
 * is used up and calls finishInitialisation, after which the chain can be tested for consistency.
 * One test uses a seeded source instead and checks ranges and proportions.
 */
#include "model/chain_initialisation.h"

#include <gtest/gtest.h>

#include <cmath>

#include "model/test_chain.h"

namespace migrastat {
namespace {

using test::HandChain;

// A chain whose individuals are sampled in the given populations; the
// ancestry fields are left for the initialisation to draw.
struct Unstarted : HandChain {
  Unstarted(int nPops, std::vector<int> alleles, std::vector<int> sampledIn) : HandChain(nPops, std::move(alleles)) {
    for (int pop : sampledIn) add(pop, 0, 0);
  }
  // Returns the scores as initialiseChain gave them, before finishInitialisation runs. The script
  // has to hold exactly the draws needed, so a change in how many are taken fails even where the
  // values happen to agree.
  InitialScores start(std::vector<double> script, Report& report, bool sampleStart = false) {
    uniforms.script(std::move(script));
    const InitialScores scores = initialiseChain(*data, *chain, uniforms, report, sampleStart);
    EXPECT_EQ(uniforms.left(), 0u) << "draws left unused";
    finishInitialisation(*data, *chain);
    return scores;
  }
  // For tests that do not look at the report: a default Report is passed in its place.
  InitialScores start(std::vector<double> script) {
    Report closed;
    return start(std::move(script), closed);
  }
};

// With two populations a column has one entry off the diagonal, which is what the diagonal leaves,
// so it takes no draw. Likewise the second of two allele frequencies is 1 minus the first.
TEST(ChainInitialisation, TwoPopulationsDrawOnlyTheDiagonal) {
  Unstarted s(2, {2}, {1, 2});
  test::TempReport out;
  s.start({0.5, 0.25,  // inbreeding values
           0.3, 0.6,   // diagonal of the migration matrix
           0.2,        // individual 1 stays
           0.95, 0.2,  // individual 2 migrates from population 1 at time 1
           0.5, 0.9},  // one frequency per population and locus
          out.report);
  const ChainState& c = *s.chain;
  EXPECT_EQ(c.Fvalue[1], 0.5 * 0.1);
  EXPECT_EQ(c.Fvalue[2], 0.25 * 0.1);
  // The diagonal is the draw scaled into 0.7 to 0.8: 0.3 gives 0.73 and leaves 0.27 for the other
  // row. The expected values are written as expressions so that they round like the computed ones.
  EXPECT_EQ(c.migmat[1][1], 0.7 + 0.1 * 0.3);
  EXPECT_EQ(c.migmat[2][2], 0.7 + 0.1 * 0.6);
  EXPECT_EQ(c.migmat[2][1], 1 - c.migmat[1][1]);
  EXPECT_EQ(c.migmat[1][2], 1 - c.migmat[2][2]);
  const IndividualTable& ind = s.data->individuals;
  EXPECT_EQ(ind[1].sourcePop, 1);
  EXPECT_EQ(ind[1].migrantTime, 0);
  EXPECT_EQ(ind[2].sourcePop, 1);
  EXPECT_EQ(ind[2].migrantTime, 1);
  EXPECT_EQ(c.pmat[1][1][0], 0.5);
  EXPECT_EQ(c.pmat[1][1][1], 0.5);
  EXPECT_EQ(c.pmat[2][1][0], 2 * 0.9 / 2);
  EXPECT_EQ(c.pmat[2][1][1], 1 - 2 * 0.9 / 2);
  EXPECT_TRUE(test::chainIsConsistent(*s.data, c));
  // No missing genotype: no imputation line.
  EXPECT_EQ(out.contents(), "");
}

// In a column the first row off the diagonal is the reference and takes what the drawn rows leave.
// With two rows to share, a draw u gives 2u/2 = u and the reference 1 - u, which cannot leave the
// range 0 to 1, so nothing is drawn twice.
TEST(ChainInitialisation, ThreePopulationsAcceptEveryColumnAtOnce) {
  Unstarted s(3, {1}, {1, 2, 3});
  s.start({0.1, 0.2, 0.3,  // inbreeding
           0.4, 0.5, 0.6,  // diagonal
           0.4,            // column 1: row 3 (row 2 takes the rest)
           0.9,            // column 2: row 3 (row 1 takes the rest)
           0.1,            // column 3: row 2
           0.1, 0.2, 0.3});
  const auto& m = s.chain->migmat;
  // The share applies to what the diagonal leaves: m[1][1] is 0.74, so row 3 gets 0.26 * 0.4 =
  // 0.104.
  EXPECT_EQ(m[3][1], (1 - m[1][1]) * 0.4);
  EXPECT_EQ(m[2][1], (1 - m[1][1]) * (1 - 0.4));
  EXPECT_EQ(m[3][2], (1 - m[2][2]) * 0.9);
  EXPECT_EQ(m[1][2], (1 - m[2][2]) * (1 - 0.9));
  EXPECT_EQ(m[2][3], (1 - m[3][3]) * 0.1);
  for (int j = 1; j <= 3; ++j) EXPECT_NEAR(m[1][j] + m[2][j] + m[3][j], 1.0, 1e-15);
  EXPECT_TRUE(test::chainIsConsistent(*s.data, *s.chain));
}

// With three rows to share, a draw u gives 2u/3, and the reference share has to lie between 0 and
// 2/3 as well. Draws of 0.1 leave 1 - 2/15 = 13/15 and draws of 0.9 leave -0.2; both times the
// whole column is drawn again, not one entry. Draws of 0.5 give a third each.
TEST(ChainInitialisation, ColumnWhoseReferenceShareIsOutOfRangeIsDrawnAgain) {
  Unstarted s(4, {1}, {1, 2, 3, 4});
  s.start({0.1, 0.1, 0.1, 0.1,  // inbreeding
           0.5, 0.5, 0.5, 0.5,  // diagonal
           0.1, 0.1,            // column 1, rows 3 and 4: reference share 13/15 > 2/3
           0.9, 0.9,            // reference share below 0
           0.5, 0.5,            // accepted
           0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.1, 0.1, 0.1, 0.1});
  const auto& m = s.chain->migmat;
  const double share = 2 * 0.5 / 3;
  EXPECT_EQ(m[3][1], (1 - m[1][1]) * share);
  EXPECT_EQ(m[4][1], (1 - m[1][1]) * share);
  EXPECT_EQ(m[2][1], (1 - m[1][1]) * (1 - share - share));
  EXPECT_TRUE(test::chainIsConsistent(*s.data, *s.chain));
}

// Imputation comes before all other draws and goes by individual, then by locus. An allele is the
// whole part of the draw times the number of alleles: at three alleles 0.4 gives 1 and 0.9 gives
// 2.
TEST(ChainInitialisation, ImputesMissingGenotypesFirstAndReportsEachAllele) {
  Unstarted s(2, {3, 1}, {1, 2});
  s.markMissing(1, 2);  // a locus of one allele still takes two draws
  s.markMissing(2, 1);
  s.data->individuals[1].genotype[1][0] = 2;
  s.data->individuals[1].genotype[1][1] = 1;
  test::TempReport out;
  s.start({0.99, 0.5,  // individual 1, locus 2
           0.4, 0.9,   // individual 2, locus 1
           0.5, 0.5, 0.5, 0.5, 0.1, 0.1, 0.3, 0.3, 0.3, 0.3},
          out.report);
  EXPECT_EQ(out.contents(),
            "Initial setting for ind 1 at locus 2.  Allele 0 is 0\n"
            "Initial setting for ind 1 at locus 2.  Allele 1 is 0\n"
            "Initial setting for ind 2 at locus 1.  Allele 0 is 1\n"
            "Initial setting for ind 2 at locus 1.  Allele 1 is 2\n");
  const IndividualTable& ind = s.data->individuals;
  EXPECT_EQ(ind[2].genotype[1][0], 1);
  EXPECT_EQ(ind[2].genotype[1][1], 2);
  EXPECT_EQ(ind[1].genotype[2][0], 0);
  EXPECT_EQ(ind[1].genotype[2][1], 0);
  // Observed genotypes are copied too.
  EXPECT_EQ(s.chain->individualsNew[1].genotype[1][0], 2);
  EXPECT_EQ(s.chain->individualsNew[1].genotype[1][1], 1);
  EXPECT_TRUE(test::chainIsConsistent(*s.data, *s.chain));
}

// The two starts get the same script and have to agree in everything but the frequencies. The
// sample start still takes the frequency draws, though it does not use their values, so the random
// stream stays in step; start() checks that none is left over.
TEST(ChainInitialisation, SampleStartTakesTheObservedAllelesWithAHalfAddedAndDrawsAsAlways) {
  // Builds fresh data for each start, since the initialisation writes ancestries and imputed
  // genotypes into the individuals.
  auto make = [] {
    auto s = std::make_unique<Unstarted>(2, std::vector<int>{3, 2}, std::vector<int>{1, 1, 1, 2});
    IndividualTable& ind = s->data->individuals;
    ind[1].genotype[1][0] = 0, ind[1].genotype[1][1] = 1;
    ind[2].genotype[1][0] = 1, ind[2].genotype[1][1] = 1;
    ind[4].genotype[1][0] = 2, ind[4].genotype[1][1] = 2;
    s->markMissing(3, 1);  // imputed, but not counted
    return s;
  };
  const std::vector<double> script{0.9, 0.9,                   // individual 3's imputed alleles at locus 1
                                   0.5, 0.25, 0.3,  0.6,       // inbreeding, the diagonal
                                   0.2, 0.2,  0.95, 0.2, 0.2,  // ancestries (individual 3 migrates)
                                   0.5, 0.1,  0.9,  0.2, 0.4, 0.7};
  auto plain = make(), sampled = make();
  Report closed;
  plain->start(script, closed);
  sampled->start(script, closed, true);
  const ChainState &a = *plain->chain, &b = *sampled->chain;
  EXPECT_EQ(a.Fvalue[1], b.Fvalue[1]);
  EXPECT_EQ(a.migmat[1][2], b.migmat[1][2]);
  for (int i = 1; i <= 4; ++i) {
    EXPECT_EQ(plain->data->individuals[i].sourcePop, sampled->data->individuals[i].sourcePop) << i;
    EXPECT_EQ(plain->data->individuals[i].migrantTime, sampled->data->individuals[i].migrantTime) << i;
  }
  // Population 1 at locus 1: alleles 0, 1, 1, 1 and a half each, of 4 + 3/2;
  // at locus 2 (all copies allele 0), 6 + 1/2 and 1/2 of 6 + 1.
  const double one[3] = {1.5 / 5.5, 3.5 / 5.5, 0.5 / 5.5};
  for (int x = 0; x < 3; ++x) EXPECT_EQ(b.pmat[1][1][x], one[x]) << x;
  EXPECT_EQ(b.pmat[1][2][0], 6.5 / 7);
  EXPECT_EQ(b.pmat[1][2][1], 0.5 / 7);
  // Individual 4 alone is sampled in population 2 and carries allele 2 twice, so the shares are
  // taken of 2 + 3/2 = 3.5.
  const double two[3] = {0.5 / 3.5, 0.5 / 3.5, 2.5 / 3.5};
  for (int x = 0; x < 3; ++x) EXPECT_EQ(b.pmat[2][1][x], two[x]) << x;
  EXPECT_TRUE(test::chainIsConsistent(*sampled->data, b));
}

// A draw equal to a boundary falls into the class below it, and the next larger double into the
// class above. The first draw picks staying or the source population, the second, taken by
// migrants only, the time.
TEST(ChainInitialisation, AncestryBoundariesBelongToTheLowerClass) {
  const double stay = 1 - 3 * initialMigrationRate;
  // The upper end of the first source's slice: the stay probability plus half of the remaining 3 *
  // initialMigrationRate, as there are two sources. The terms are kept in this form because the
  // test depends on the exact double, which another order could change.
  const double boundary = (1 - 3 * initialMigrationRate) + 1 * 3 * initialMigrationRate / 2;
  const double third = 0.3333333333333333;
  Unstarted s(3, {1}, {1, 1, 1, 1, 1, 2});
  s.start({0.1, 0.1, 0.1, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5,
           stay,                                                       // stays, no second draw
           boundary, third,                                            // population 2, time 1
           std::nextafter(boundary, 1.0), std::nextafter(third, 1.0),  // population 3, time 2
           std::nextafter(stay, 1.0), 0.9,                             // population 2, time 2
           0.1,                                                        // stays
           0.75, 0.1});                                                // sampled in 2: population 1, time 1
  const IndividualTable& ind = s.data->individuals;
  // Source population and time for each individual; row 0 is unused because individuals count from
  // 1.
  const int expected[7][2] = {{}, {1, 0}, {2, 1}, {3, 2}, {2, 2}, {1, 0}, {1, 1}};
  for (int i = 1; i <= 6; ++i) {
    EXPECT_EQ(ind[i].sourcePop, expected[i][0]) << "individual " << i;
    EXPECT_EQ(ind[i].migrantTime, expected[i][1]) << "individual " << i;
  }
  EXPECT_TRUE(test::chainIsConsistent(*s.data, *s.chain));
}

// Frequencies follow the same rule as the columns: with three alleles a draw u gives 2u/3, and the
// last has to lie between 0 and 2/3. Draws of 0.9 leave -0.2, so both draws of the locus are
// repeated. For the second population 0.25 and 0.75 give 1/6 and 1/2 and leave 1/3, accepted at
// once.
TEST(ChainInitialisation, LocusWhoseLastFrequencyIsOutOfRangeIsDrawnAgain) {
  Unstarted s(2, {3}, {1, 2});
  s.start({0.5, 0.5, 0.5, 0.5, 0.1, 0.1, 0.9, 0.9,  // last frequency below 0
           0.1, 0.1,                                // last frequency 13/15 above 2/3
           0.5, 0.5,                                // accepted
           0.25, 0.75});
  const double* p1 = s.chain->pmat[1][1];
  EXPECT_EQ(p1[0], 2 * 0.5 / 3);
  EXPECT_EQ(p1[1], 2 * 0.5 / 3);
  EXPECT_EQ(p1[2], 1 - p1[0] - p1[1]);
  const double* p2 = s.chain->pmat[2][1];
  EXPECT_EQ(p2[0], 2 * 0.25 / 3);
  EXPECT_EQ(p2[1], 2 * 0.75 / 3);
  EXPECT_TRUE(test::chainIsConsistent(*s.data, *s.chain));
}

// Scripts cover few cases, so this start has 3000 individuals and loci of 1 to 12 alleles. The
// seed is fixed, so the proportions checked below come out the same on each run.
TEST(ChainInitialisation, SeededStartIsInRangeAndScored) {
  auto data = std::make_unique<GenotypeData>();
  auto chain = std::make_unique<ChainState>();
  test::fillSynthetic(*data, {.nIndividuals = 3000, .nPops = 5, .allelesPerLocus = {7, 2, 1, 12}});
  test::SeededUniforms source(4242);
  Report closed;
  const InitialScores scores = initialiseChain(*data, *chain, source.uniforms, closed);
  finishInitialisation(*data, *chain);
  const int P = data->nPops;
  for (int k = 1; k <= P; ++k) {
    EXPECT_GE(chain->Fvalue[k], 0.0);
    EXPECT_LT(chain->Fvalue[k], 0.1);
    EXPECT_GE(chain->migmat[k][k], 0.7);
    EXPECT_LT(chain->migmat[k][k], 0.8);
    double column = 0;
    for (int i = 1; i <= P; ++i) {
      column += chain->migmat[i][k];
      EXPECT_GT(chain->migmat[i][k], 0.0);
    }
    EXPECT_NEAR(column, 1.0, 1e-12);
    for (int l = 1; l <= data->nLoci; ++l) {
      const int K = data->nAlleles[l];
      double sum = 0;
      for (int a = 0; a < K; ++a) {
        EXPECT_GE(chain->pmat[k][l][a], 0.0);
        // Holds for the last frequency too, which is not drawn but accepted only within this
        // bound. At a locus of one allele the frequency is 1 and the bound 2.
        EXPECT_LE(chain->pmat[k][l][a], 2.0 / K);
        sum += chain->pmat[k][l][a];
      }
      EXPECT_NEAR(sum, 1.0, 1e-12);
    }
  }
  int stayed = 0, timeOne = 0;
  for (int i = 1; i <= data->nIndividuals; ++i) {
    stayed += data->individuals[i].migrantTime == 0;
    timeOne += data->individuals[i].migrantTime == 1;
  }
  const int moved = data->nIndividuals - stayed;
  // About 0.7 stay, with a standard error near 0.008. Of the roughly 900 that move, a third should
  // have time 1, with an error near 0.016, hence the wider tolerance.
  EXPECT_NEAR(stayed / 3000.0, 0.7, 0.03);
  EXPECT_NEAR(static_cast<double>(timeOne) / moved, 1.0 / 3.0, 0.05);
  EXPECT_TRUE(test::chainIsConsistent(*data, *chain));
  EXPECT_EQ(scores.logLMt, chain->logLMt);
  // The tolerance is relative, since the log-likelihood of this much data is a large number; the
  // ancestry score above has to match exactly.
  EXPECT_NEAR(scores.logLX, chain->logLX, 1e-9 * std::fabs(chain->logLX));
  // The values kept for the last trace line have to start at the current scores.
  EXPECT_EQ(chain->lastTraceLogLMt, chain->logLMt);
  EXPECT_EQ(chain->lastTraceLogLX, chain->logLX);
}

// The header is written by its own call; a start without missing genotypes leaves the report
// empty, as the first test shows.
TEST(ChainInitialisation, TraceHeaderHasOneTabAfterIteration) {
  test::TempReport out;
  writeTraceHeader(out.report);
  EXPECT_EQ(out.contents(), "Iteration\tL(M,t|m)\tL(X|S;M,t,F,p)\tTotal log likelihood\n");
}

}  // namespace
}  // namespace migrastat
