/*
 * Drives inbreedingMove with scripted uniforms and checks the proposal, the acceptance rule and
 * the bookkeeping for F[1]. A script lists its values in the order the move takes them: one that
 * selects population 1, one that sets the step and, where the move needs it, one for acceptance. A
 * script that stops after two therefore also states that no acceptance draw is made. Quiet leaves
 * the likelihood indifferent to F[1], which isolates the reflection arithmetic, while Scored makes
 * the likelihood respond, which exercises acceptance and rejection.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "model/test_chain.h"
#include "sampler/moves.h"

namespace migrastat {
namespace {

using test::HandChain;

// Inverts step = (2u - 1) * delta, giving the uniform that produces step s; s must lie in [-delta,
// delta]. For s = -0.1 and delta = 0.2 it returns 0.25.
double stepDraw(double s, double delta) { return (s + delta) / (2 * delta); }

// Population 1 holds nobody (d = 0: one acceptance draw, always passed);
// its frequencies set the floor g.
struct Quiet : HandChain {
  Quiet(std::vector<int> alleles, std::vector<double> locusOneFrequencies, double F, double deltaF)
      : HandChain(2, std::move(alleles)) {
    for (std::size_t a = 0; a < locusOneFrequencies.size(); ++a) chain->pmat[1][1][a] = locusOneFrequencies[a];
    chain->Fvalue[1] = F;
    windows.deltaF = deltaF;
    addNonMigrant(2, 0, 1);
    ready();
  }
};

struct Reflection {
  const char* what;
  std::vector<int> alleles;
  std::vector<double> frequencies;
  double F;
  double step;
  double expected;
};

// The floor is -p / (1 - p) for the smallest frequency p, so 0.2 gives -0.25: there -0.2 - 0.1 =
// -0.3 lies 0.05 below it and comes back to -0.2.
TEST(InbreedingMove, ReflectsAtTheFloorOfTheRarestAlleleAndAtOne) {
  const Reflection cases[] = {
      {"an allele at 0 floors F at 0", {2}, {0.0, 1.0}, 0.05, -0.1, 0.05},
      {"minP 0.2 floors F at -0.25", {2}, {0.2, 0.8}, -0.2, -0.1, -0.2},
      {"reflection at 1", {2}, {0.3, 0.7}, 0.95, 0.1, 0.95},
      {"inside the range", {2}, {0.3, 0.7}, 0.05, 0.07, 0.12},
      {"only single-allele loci floor F at -1", {1, 1}, {1.0}, -0.9, -0.2, -0.9},
  };
  for (const Reflection& c : cases) {
    SCOPED_TRACE(c.what);
    Quiet s(c.alleles, c.frequencies, c.F, 0.2);
    s.run(inbreedingMove, {0.3, stepDraw(c.step, 0.2), 0.999});
    EXPECT_NEAR(s.chain->Fvalue[1], c.expected, 1e-14);
    // Four of the cases end at the F they started from, so only this count tells an accepted
    // reflection from a refused move.
    EXPECT_EQ(s.changes.nChangesF, 1);
    EXPECT_TRUE(std::isfinite(s.chain->logLX));
    EXPECT_TRUE(test::chainIsConsistent(*s.data, *s.chain));
  }
}

TEST(InbreedingMove, ReflectionPastTheOtherBoundIsRefusedWithoutScoringOrDrawing) {
  struct Overshoot {
    double F;
    double step;
  };
  // g = 0: 0.5 + 1.8 reflects at 1 to -0.3; 0.1 - 1.5 reflects at 0 to 1.4.
  for (const Overshoot& c : {Overshoot{0.5, 1.8}, Overshoot{0.1, -1.5}}) {
    SCOPED_TRACE(c.F);
    Quiet s({2}, {0.0, 1.0}, c.F, 2.0);
    // A sentinel no scoring would produce: it survives only if the move gives up before writing a
    // proposed score.
    s.chain->logLXNew = 12345.0;
    s.run(inbreedingMove, {0.3, stepDraw(c.step, 2.0)});
    EXPECT_EQ(s.chain->Fvalue[1], c.F);
    EXPECT_EQ(s.chain->logLXNew, 12345.0);
    EXPECT_EQ(s.changes.nChangesF, 0);
    EXPECT_TRUE(test::chainIsConsistent(*s.data, *s.chain));
  }
}

TEST(InbreedingMove, ProposalOnABoundIsKept) {
  Quiet s({2}, {0.0, 1.0}, 0.5, 2.0);
  // 0.625 * 4 - 2 is exact in binary, so the sum is 1.0 itself and the equality below needs no
  // tolerance.
  s.run(inbreedingMove, {0.3, 0.625, 0.999});  // step 0.5: exactly 1
  EXPECT_EQ(s.chain->Fvalue[1], 1.0);
  EXPECT_EQ(s.changes.nChangesF, 1);
}

// Homozygotes at both loci in population 1 (more inbreeding helps them), a
// migrant from 1 whose values depend on F[1], and offspring of migrants,
// which depend on no inbreeding value.
struct Scored : HandChain {
  int offspringIn1 = 0, offspringFrom1 = 0;
  Scored() : HandChain(2, {2, 3}) {
    chain->pmat[1][1][0] = 0.3, chain->pmat[1][1][1] = 0.7;
    chain->Fvalue[1] = 0.1;
    windows.deltaF = 0.1;
    for (int k = 0; k < 4; ++k) addNonMigrant(1, 0, 0);
    add(2, 1, 1, 0, 1);
    offspringIn1 = add(1, 2, 2, 0, 0);
    offspringFrom1 = add(2, 1, 2, 1, 1);
    addNonMigrant(2, 0, 1);
    ready();
  }
};

TEST(InbreedingMove, ImprovementIsAcceptedWithoutADrawAndOffspringKeepTheirCells) {
  Scored s;
  const double before = s.chain->logLX;
  const double in1 = s.chain->logLXCache[s.offspringIn1][1], from1 = s.chain->logLXCache[s.offspringFrom1][2];
  s.run(inbreedingMove, {0.3, stepDraw(0.08, 0.1)});
  EXPECT_GT(s.chain->logLX, before);
  EXPECT_NEAR(s.chain->Fvalue[1], 0.18, 1e-15);
  EXPECT_EQ(s.changes.nChangesF, 1);
  EXPECT_EQ(s.chain->logLXCache[s.offspringIn1][1], in1);
  EXPECT_EQ(s.chain->logLXCache[s.offspringFrom1][2], from1);
  EXPECT_TRUE(test::chainIsConsistent(*s.data, *s.chain));
}

TEST(InbreedingMove, WorseProposalIsAcceptedWhenTheDrawIsAtMostTheRatio) {
  double ratio;
  {
    Scored probe;
    // A draw of 1.0 rejects anything with a ratio below 1, so logLX keeps the old score beside the
    // proposed logLXNew and their difference gives the ratio.
    probe.run(inbreedingMove, {0.3, stepDraw(-0.08, 0.1), 1.0});
    ratio = std::exp(probe.chain->logLXNew - probe.chain->logLX);
    ASSERT_LT(ratio, 1.0);
  }
  // The ratio itself must pass and the next double above it must fail, which pins the comparison
  // to u <= ratio.
  for (double u : {ratio, std::nextafter(ratio, 1.0)}) {
    Scored s;
    const double before = s.chain->logLX;
    s.run(inbreedingMove, {0.3, stepDraw(-0.08, 0.1), u});
    const bool accepted = u <= ratio;
    EXPECT_EQ(s.changes.nChangesF, accepted ? 1 : 0);
    EXPECT_NEAR(s.chain->Fvalue[1], accepted ? 0.02 : 0.1, 1e-15);
    EXPECT_EQ(s.chain->logLX, accepted ? s.chain->logLXNew : before);
    // Holds on rejection too: the proposal was scored, but its score was not adopted.
    EXPECT_NE(s.chain->logLXNew, before);
    EXPECT_TRUE(test::chainIsConsistent(*s.data, *s.chain));
  }
}

}  // namespace
}  // namespace migrastat
