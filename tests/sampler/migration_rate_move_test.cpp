#include <gtest/gtest.h>

#include <cmath>

#include "model/test_chain.h"
#include "sampler/moves.h"

namespace migrastat {
namespace {

using test::HandChain;

// The scripted cases below follow the moves as first published; the tests of
// the corrected rules follow them.

double stepDraw(double s, double delta) { return (s + delta) / (2 * delta); }

// Column 1 set as given, nobody sampled in population 1, and the current
// score set far below anything a proposal can reach, so that every finite
// proposal is accepted without a draw and shows in migmat. (A column that
// holds a 0 scores NaN itself: 0 ln 0.)
struct Quiet : HandChain {
  Quiet(int nPops, std::vector<double> column, double deltam) : HandChain(nPops, {2}) {
    rules = MoveRules::AsFirstPublished;
    for (int k = 1; k <= nPops; ++k) chain->migmat[k][1] = column[k - 1];
    windows.deltam = deltam;
    for (int k = 2; k <= nPops; ++k) addNonMigrant(k);
    ready();
    chain->logLMt = -1e9;
  }
  double m(int k) const { return chain->migmat[k][1]; }
};

TEST(MigrationRateMove, TwoPopulationsReflectTheDiagonalAndFollowWithTheOtherEntry) {
  {
    SCOPED_TRACE("0.9 + 0.12 reflects at 1");
    Quiet s(2, {0.9, 0.1}, 0.12);
    s.run(migrationRateMove, {0.3, 1.0});
    EXPECT_NEAR(s.m(1), 0.98, 1e-15);
    EXPECT_EQ(s.m(2), 1 - s.m(1));
    EXPECT_EQ(s.changes.nChangesM, 1);
    EXPECT_TRUE(test::chainIsConsistent(*s.data, *s.chain));
  }
  {
    SCOPED_TRACE("0.7 - 0.1 reflects at 2/3");
    HandChain s(2, {2});
    s.rules = MoveRules::AsFirstPublished;
    s.chain->migmat[2][2] = 0.7, s.chain->migmat[1][2] = 0.3;
    s.windows.deltam = 0.1;
    s.addNonMigrant(1);
    s.ready();
    s.run(migrationRateMove, {0.6, 0.0});
    EXPECT_NEAR(s.chain->migmat[2][2], 11.0 / 15.0, 1e-15);
    EXPECT_NEAR(s.chain->migmat[1][2], 4.0 / 15.0, 1e-15);
  }
  {
    // There is no check with two populations: the negative entry goes to
    // the scoring, whose logarithm of it is NaN, and the draw rejects it.
    SCOPED_TRACE("a wide window reflects the diagonal above 1");
    Quiet s(2, {0.7, 0.3}, 0.5);
    s.run(migrationRateMove, {0.3, stepDraw(-0.45, 0.5), 0.0});
    EXPECT_TRUE(std::isnan(s.chain->logLMtNew));
    EXPECT_EQ(s.m(1), 0.7);
    EXPECT_EQ(s.changes.nChangesM, 0);
  }
}

struct Column {
  const char* what;
  int nPops;
  std::vector<double> before;
  double deltam;
  int source;  // i; equal to 1 for the diagonal
  double step;
  std::vector<double> after;
  double window;  // migWindow after the move
};

TEST(MigrationRateMove, MoreThanTwoPopulationsRescaleTheColumn) {
  const double low = 1 - 0.87;  // what the diagonal case leaves to the others
  const Column cases[] = {
      {"diagonal: the others keep their proportions", 3, {0.8, 0.15, 0.05}, 0.1, 1, 0.1, {0.9, 0.075, 0.025}, 0.1},
      {"diagonal: others below 0.05 rescale in logarithms",
       3,
       {0.97, 0.02, 0.01},
       0.1,
       1,
       -0.1,
       {0.87, std::exp(std::log(0.02) + std::log(low) - std::log(0.03)),
        std::exp(std::log(0.01) + std::log(low) - std::log(0.03))},
       0.1},
      {"diagonal: others all 0 share evenly",
       4,
       {1.0, 0.0, 0.0, 0.0},
       0.1,
       1,
       -0.1,
       {0.9, 0.1 / 3, 0.1 / 3, 0.1 / 3},
       0.1},
      {"off-diagonal: a high diagonal narrows the window and the entry reflects below 1 - diagonal",
       3,
       {0.9, 0.06, 0.04},
       0.15,
       2,
       0.1,
       {0.9, 0.04, 0.06},
       0.1},
      {"off-diagonal: a negative entry reflects at 0", 3, {0.8, 0.05, 0.15}, 0.15, 2, -0.15, {0.8, 0.1, 0.1}, 0.15},
      {"off-diagonal: nothing else to rescale shares the rest evenly",
       3,
       {0.9, 0.1, 0.0},
       0.15,
       2,
       -0.05,
       {0.9, 0.05, 0.05},
       0.1},
      {"off-diagonal: two entries at 0 share the rest evenly",
       4,
       {0.9, 0.1, 0.0, 0.0},
       0.15,
       2,
       -0.05,
       {0.9, 0.05, 0.025, 0.025},
       0.1},
  };
  for (const Column& c : cases) {
    SCOPED_TRACE(c.what);
    Quiet s(c.nPops, c.before, c.deltam);
    const double window = c.source == 1 ? c.deltam : c.window;
    s.run(migrationRateMove, {(c.source - 0.5) / c.nPops, 0.5 / c.nPops, stepDraw(c.step, window)});
    double sum = 0;
    for (int k = 1; k <= c.nPops; ++k) {
      EXPECT_NEAR(s.m(k), c.after[k - 1], 1e-14) << "row " << k;
      sum += s.m(k);
    }
    EXPECT_NEAR(sum, 1.0, 1e-14);
    if (c.source != 1) {
      EXPECT_EQ(s.m(1), c.before[0]);
    }
    EXPECT_NEAR(s.windows.migWindow, c.window, 1e-15);
    EXPECT_EQ(s.changes.nChangesM, 1);
    EXPECT_TRUE(test::chainIsConsistent(*s.data, *s.chain));
  }
}

TEST(MigrationRateMove, NegativeEntriesRedrawTheStepForTheSameEntry) {
  // 0.7 - 0.45 reflects at 2/3 to 13/12: the other entries turn negative.
  Quiet s(3, {0.7, 0.2, 0.1}, 0.5);
  s.run(migrationRateMove, {0.1, 0.1, stepDraw(-0.45, 0.5), stepDraw(0.05, 0.5)});
  EXPECT_NEAR(s.m(1), 0.75, 1e-15);
  EXPECT_NEAR(s.m(2), 0.25 * 2 / 3, 1e-15);
  EXPECT_NEAR(s.m(3), 0.25 / 3, 1e-15);
  EXPECT_EQ(s.changes.nChangesM, 1);
}

// Migrants into population 1 from 2: raising their rate helps, lowering it
// costs.
struct Scored : HandChain {
  Scored() : HandChain(3, {2}) {
    rules = MoveRules::AsFirstPublished;
    chain->migmat[1][1] = 0.8, chain->migmat[2][1] = 0.1, chain->migmat[3][1] = 0.1;
    windows.deltam = 0.1;
    for (int k = 0; k < 4; ++k) addNonMigrant(1);
    add(1, 2, 1);
    add(1, 2, 2);
    addNonMigrant(2);
    addNonMigrant(3);
    ready();
  }
  // Entry (2, 1) moved by s.
  static std::vector<double> towards(double s) { return {0.5, 0.1, stepDraw(s, 0.1)}; }
};

TEST(MigrationRateMove, ImprovementIsAcceptedWithoutADraw) {
  Scored s;
  const double before = s.chain->logLMt;
  s.run(migrationRateMove, Scored::towards(0.05));
  EXPECT_GT(s.chain->logLMt, before);
  EXPECT_NEAR(s.chain->migmat[2][1], 0.15, 1e-15);
  EXPECT_EQ(s.changes.nChangesM, 1);
  EXPECT_TRUE(test::chainIsConsistent(*s.data, *s.chain));
}

TEST(MigrationRateMove, AProposalThatLeavesTheScoreAsItIsIsAcceptedWithoutADraw) {
  // d >= 0, not d > 0: nobody is sampled in population 1, so moving the
  // rates into it leaves logL(M,t|m) as it is and d is 0; a strict test
  // would draw a fourth uniform, which the script does not have.
  for (MoveRules rules : {MoveRules::AsFirstPublished, MoveRules::Corrected}) {
    SCOPED_TRACE(rules == MoveRules::Corrected ? "corrected" : "as first published");
    Quiet s(3, {0.8, 0.1, 0.1}, 0.1);
    s.rules = rules;
    test::scoreCurrentState(*s.data, *s.chain);  // its true score, not Quiet's
    s.run(migrationRateMove, Scored::towards(0.05));
    EXPECT_EQ(s.chain->logLMtNew, s.chain->logLMt);
    EXPECT_EQ(s.changes.nChangesM, 1);
    EXPECT_NEAR(s.m(2), 0.15, 1e-15);
  }
}

TEST(MigrationRateMove, WorseProposalIsAcceptedWhenTheDrawIsAtMostTheRatio) {
  double ratio;
  {
    Scored probe;
    auto script = Scored::towards(-0.08);
    script.push_back(1.0);
    probe.run(migrationRateMove, script);
    ratio = std::exp(probe.chain->logLMtNew - probe.chain->logLMt);
    ASSERT_LT(ratio, 1.0);
  }
  for (double u : {ratio, std::nextafter(ratio, 1.0)}) {
    Scored s;
    const double before = s.chain->logLMt;
    auto script = Scored::towards(-0.08);
    script.push_back(u);
    s.run(migrationRateMove, script);
    const bool accepted = u <= ratio;
    EXPECT_EQ(s.changes.nChangesM, accepted ? 1 : 0);
    EXPECT_NEAR(s.chain->migmat[2][1], accepted ? 0.02 : 0.1, 1e-15);
    EXPECT_EQ(s.chain->logLMt, accepted ? s.chain->logLMtNew : before);
    EXPECT_NE(s.chain->logLMtNew, before);
    EXPECT_TRUE(test::chainIsConsistent(*s.data, *s.chain));
  }
}

}  // namespace
}  // namespace migrastat
