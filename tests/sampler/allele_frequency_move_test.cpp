#include <gtest/gtest.h>

#include <cmath>

#include "model/test_chain.h"
#include "sampler/moves.h"

namespace migrastat {
namespace {

using test::HandChain;

// The scripted cases below follow the moves as first published; the tests of
// the corrected rules follow them.

// The uniform that gives step s with window delta.
double stepDraw(double s, double delta) { return (s + delta) / (2 * delta); }

// Population 1 holds nobody, so a proposal there leaves logLX as it is:
// d = 0, which takes an acceptance draw and always passes it.
struct Quiet : HandChain {
  Quiet(std::vector<double> frequencies, double F, double deltap) : HandChain(2, {int(frequencies.size())}) {
    rules = MoveRules::AsFirstPublished;
    for (std::size_t a = 0; a < frequencies.size(); ++a) chain->pmat[1][1][a] = frequencies[a];
    chain->Fvalue[1] = F;
    windows.deltap = deltap;
    addNonMigrant(2, 0, 1);
    addNonMigrant(2, 0, 0);
    ready();
  }
  const double* p() const { return chain->pmat[1][1]; }
};

struct Reflection {
  const char* what;
  std::vector<double> frequencies;
  double F;
  double deltap;
  int allele;
  double step;
  std::vector<double> expected;
};

TEST(AlleleFrequencyMove, ReflectsAtTheFloorAndAtOneAndRescalesTheOthers) {
  const double floorThird = 2.0 / 3.0 - 0.2;  // 2f - y with f = 1/3
  const double tinyOther = 1 - 0.87;
  const Reflection cases[] = {
      {"floor 1/3 for F = -0.5", {0.4, 0.6}, -0.5, 0.2, 0, -0.2, {floorThird, 1 - floorThird}},
      {"reflection at 0", {0.05, 0.95}, 0.0, 0.1, 0, -0.1, {0.05, 0.95}},
      {"reflection at 1", {0.05, 0.95}, 0.0, 0.1, 1, 0.1, {0.05, 0.95}},
      {"other alleles at 0 share evenly", {1.0, 0.0, 0.0}, 0.02, 0.3, 0, -0.3, {0.7, 0.15, 0.15}},
      {"other alleles summing below 0.05",
       {0.97, 0.02, 0.01},
       0.0,
       0.1,
       0,
       -0.1,
       {0.87, std::exp(std::log(0.02) + std::log(tinyOther) - std::log(0.03)),
        std::exp(std::log(0.01) + std::log(tinyOther) - std::log(0.03))}},
      {"single allele moves alone", {1.0}, 0.05, 0.1, 0, -0.1, {0.9}},
      {"F of 1 floors at 0", {0.5, 0.5}, 1.0, 0.1, 0, 0.05, {0.55, 0.45}},
      {"F above 1 floors at 0", {0.5, 0.5}, 1.5, 0.1, 1, -0.05, {0.55, 0.45}},
  };
  for (const Reflection& c : cases) {
    SCOPED_TRACE(c.what);
    Quiet s(c.frequencies, c.F, c.deltap);
    const int K = int(c.frequencies.size());
    // population 1, locus 1, the allele, the step, the acceptance draw
    s.run(alleleFrequencyMove, {0.2, 0.7, (c.allele + 0.5) / K, stepDraw(c.step, c.deltap), 0.999});
    for (int a = 0; a < K; ++a) EXPECT_NEAR(s.p()[a], c.expected[a], 1e-14) << "allele " << a;
    EXPECT_EQ(s.changes.nChangesP, 1);
    EXPECT_TRUE(test::chainIsConsistent(*s.data, *s.chain));
  }
}

TEST(AlleleFrequencyMove, RedrawsTheStepForTheSameTargetUntilNoFrequencyIsBelowTheFloor) {
  {
    SCOPED_TRACE("the other allele would fall below the floor 1/3");
    Quiet s({0.4, 0.6}, -0.5, 0.3);
    s.run(alleleFrequencyMove, {0.2, 0.7, 0.2, 1.0, 0.5, 0.999});
    EXPECT_NEAR(s.p()[0], 0.4, 1e-15);
    EXPECT_NEAR(s.p()[1], 0.6, 1e-15);
  }
  {
    SCOPED_TRACE("a wide window reflects past 0");
    Quiet s({0.6, 0.4}, 0.0, 1.5);
    s.run(alleleFrequencyMove, {0.2, 0.7, 0.2, 1.0, 1.0, stepDraw(0.1, 1.5), 0.999});
    EXPECT_NEAR(s.p()[0], 0.7, 1e-14);
    EXPECT_NEAR(s.p()[1], 0.3, 1e-14);
  }
}

TEST(AlleleFrequencyMove, TargetFollowsTheDrawsOnTheirGrid) {
  HandChain s(3, {2, 4});
  s.rules = MoveRules::AsFirstPublished;
  s.addNonMigrant(1);
  s.ready();
  // 1/3 is population 2; 0.5 of two loci is locus 2; 3/4 of four alleles is allele 3.
  s.run(alleleFrequencyMove, {1.0 / 3.0, 0.5, 0.75, stepDraw(0.1, 0.15), 0.999});
  EXPECT_NEAR(s.chain->pmat[2][2][3], 0.35, 1e-15);
  for (int a = 0; a < 3; ++a) EXPECT_NEAR(s.chain->pmat[2][2][a], 0.65 / 3, 1e-15);
}

// Population 1: homozygotes of allele 0 and every kind of individual whose
// locus depends on population 1 (and some that do not).
struct Scored : HandChain {
  Scored() : HandChain(2, {2, 3}) {
    rules = MoveRules::AsFirstPublished;
    chain->pmat[1][1][0] = 0.4, chain->pmat[1][1][1] = 0.6;
    chain->pmat[2][1][0] = 0.7, chain->pmat[2][1][1] = 0.3;
    chain->Fvalue[1] = 0.05;
    chain->Fvalue[2] = 0.02;
    windows.deltap = 0.1;
    for (int k = 0; k < 3; ++k) addNonMigrant(1, 0, 0);
    add(2, 1, 1, 0, 1);  // a migrant from 1
    add(1, 2, 2, 0, 1);  // offspring of a migrant, sampled in 1
    add(2, 1, 2, 1, 1);  // offspring of a migrant from 1
    add(1, 2, 1, 0, 0);  // a migrant from 2 sampled in 1: untouched
    addNonMigrant(2, 1, 0);
    ready();
  }
};

// Draws for population 1, locus 1, allele 0 and the step s.
std::vector<double> towards(double s) { return {0.2, 0.2, 0.2, stepDraw(s, 0.1)}; }

TEST(AlleleFrequencyMove, ImprovementIsAcceptedWithoutADraw) {
  Scored s;
  const double before = s.chain->logLX;
  s.run(alleleFrequencyMove, towards(0.08));
  EXPECT_GT(s.chain->logLX, before);
  EXPECT_NEAR(s.chain->pmat[1][1][0], 0.48, 1e-15);
  EXPECT_EQ(s.changes.nChangesP, 1);
  EXPECT_TRUE(test::chainIsConsistent(*s.data, *s.chain));
}

TEST(AlleleFrequencyMove, WorseProposalIsAcceptedWhenTheDrawIsAtMostTheRatio) {
  double ratio;
  {
    Scored probe;
    auto script = towards(-0.08);
    script.push_back(1.0);
    probe.run(alleleFrequencyMove, script);
    ratio = std::exp(probe.chain->logLXNew - probe.chain->logLX);
    ASSERT_LT(ratio, 1.0);
  }
  for (double u : {ratio, std::nextafter(ratio, 1.0)}) {
    Scored s;
    const double before = s.chain->logLX;
    auto script = towards(-0.08);
    script.push_back(u);
    s.run(alleleFrequencyMove, script);
    const bool accepted = u <= ratio;
    EXPECT_EQ(s.changes.nChangesP, accepted ? 1 : 0);
    EXPECT_NEAR(s.chain->pmat[1][1][0], accepted ? 0.32 : 0.4, 1e-15);
    EXPECT_EQ(s.chain->logLX, accepted ? s.chain->logLXNew : before);
    // A rejected proposal keeps its score in logLXNew.
    EXPECT_NE(s.chain->logLXNew, before);
    EXPECT_TRUE(test::chainIsConsistent(*s.data, *s.chain));
  }
}

}  // namespace
}  // namespace migrastat
