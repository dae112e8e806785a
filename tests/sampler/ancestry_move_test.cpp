#include <gtest/gtest.h>

#include <cmath>

#include "model/test_chain.h"
#include "sampler/moves.h"

namespace migrastat {
namespace {

using test::HandChain;

// The draw that picks individual i of n.
double pick(int i, int n) { return (i - 0.5) / n; }

// A chain of nPops populations with one locus of three alleles, frequencies
// that differ between populations, and in each population two non-migrants,
// then the given migrants.
struct Ancestries : HandChain {
  explicit Ancestries(int nPops) : HandChain(nPops, {3}) {
    for (int k = 1; k <= nPops; ++k) {
      double* p = chain->pmat[k][1];
      p[0] = 0.2 + 0.05 * k, p[1] = 0.3, p[2] = 0.5 - 0.05 * k;
      chain->Fvalue[k] = 0.01 * k;
    }
    for (int k = 1; k <= nPops; ++k) {
      addNonMigrant(k, 0, 1);
      addNonMigrant(k, 2, 2);
    }
  }
};

struct Counts {
  std::int32_t n[kPopulationRows][kPopulationRows][3] = {};
};

Counts countsOf(const GenotypeData& data) {
  Counts c;
  for (int i = 1; i <= data.nIndividuals; ++i) {
    const Individual& r = data.individuals[i];
    ++c.n[r.sampledPop][r.sourcePop][r.migrantTime];
  }
  return c;
}

// Runs the move with the proposal draws and an acceptance draw of 0 (which
// passes whenever it is taken), and checks that individual i was proposed
// (and so given) source M and time t, that the acceptance draw was taken
// exactly when d < 0, and that the counts were those before the move.
void expectProposal(HandChain& s, int i, std::vector<double> draws, int M, int t) {
  const Individual before = s.data->individuals[i];
  const double logLMt = s.chain->logLMt, logLX = s.chain->logLX;
  const Counts counts = countsOf(*s.data);
  const std::size_t proposalDraws = draws.size();
  draws.push_back(0.0);
  s.uniforms.script(draws);
  ChainContext c = s.context();
  ancestryMove(c);
  const Individual& after = s.data->individuals[i];
  EXPECT_EQ(after.sourcePop, M);
  EXPECT_EQ(after.migrantTime, t);
  const int S = before.sampledPop;
  for (int a = 1; a <= s.data->nPops; ++a)
    for (int b = 1; b <= s.data->nPops; ++b)
      for (int k = 0; k < 3; ++k) EXPECT_EQ(s.chain->ancestryCounts[a][b][k], counts.n[a][b][k]);
  const double h = std::log(static_cast<double>(counts.n[S][M][t] + 1) /
                            static_cast<double>(counts.n[S][before.sourcePop][before.migrantTime]));
  const double d = h + (((s.chain->logLMtNew + s.chain->logLXNew) - logLMt) - logLX);
  EXPECT_EQ(s.uniforms.taken(), proposalDraws + (d >= 0 ? 0 : 1)) << "d = " << d;
  EXPECT_TRUE(test::chainIsConsistent(*s.data, *s.chain));
}

TEST(AncestryMove, TwoPopulations) {
  struct Case {
    const char* what;
    std::vector<double> draws;  // after the choice of the individual
    int M, t;
  };
  // Individual 5 of population 1 is a migrant from 2 at time 1.
  const Case cases[] = {
      {"non-migrant of 1, time draw at 0.5", {0.5, 0.9}, 2, 1},
      {"non-migrant of 1, time draw above 0.5", {0.51, 0.1}, 2, 2},
      {"migrant returns at a draw of 0.5", {0.5}, 1, 0},
      {"migrant switches time, redrawing its own population and its own state", {0.6, 0.2, 0.8, 0.3, 0.7, 0.9}, 2, 2},
  };
  const int who[] = {1, 1, 5, 5};
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(cases[k].what);
    Ancestries s(2);
    s.add(1, 2, 1, 1, 1);
    s.ready();
    std::vector<double> draws = {pick(who[k], 5)};
    draws.insert(draws.end(), cases[k].draws.begin(), cases[k].draws.end());
    expectProposal(s, who[k], draws, cases[k].M, cases[k].t);
  }
}

TEST(AncestryMove, NonMigrantSourceUsesTheStrictComparison) {
  struct Case {
    int sampled;
    double u;
    int M;
  };
  const double above = std::nextafter(0.5, 1.0);
  const Case cases[] = {{1, 0.5, 2}, {1, above, 3}, {2, 0.5, 1}, {2, above, 3},
                        {3, 0.5, 1}, {3, above, 2}, {1, 0.2, 2}, {3, 0.9, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "sampled in " << c.sampled << ", u = " << c.u);
    Ancestries s(3);
    s.ready();
    const int i = 2 * c.sampled - 1;
    expectProposal(s, i, {pick(i, 6), 0.7, c.u}, c.M, 2);
  }
}

TEST(AncestryMove, MigrantReturnsWithProbabilityOneOverTwiceTheOtherPopulations) {
  for (double stay : {0.125, std::nextafter(0.125, 1.0)}) {
    SCOPED_TRACE(stay);
    Ancestries s(5);
    const int i = s.add(4, 1, 2, 0, 2);
    s.ready();
    if (stay <= 0.125)
      expectProposal(s, i, {pick(i, 11), stay}, 4, 0);
    else  // 0.5 of five is population 3, then time 1
      expectProposal(s, i, {pick(i, 11), stay, 0.5, 0.2}, 3, 1);
  }
}

// Individual 1 of population 1 is a homozygote of the allele that is
// common there and rare in population 2: moving it away scores much worse.
struct Costly : HandChain {
  Costly() : HandChain(2, {3}) {
    double* p1 = chain->pmat[1][1];
    p1[0] = 0.8, p1[1] = 0.1, p1[2] = 0.1;
    double* p2 = chain->pmat[2][1];
    p2[0] = 0.1, p2[1] = 0.1, p2[2] = 0.8;
    chain->migmat[1][1] = 0.9, chain->migmat[2][1] = 0.1;
    addNonMigrant(1, 0, 0);
    addNonMigrant(1, 0, 1);
    addNonMigrant(2, 2, 2);
    ready();
  }
  // Individual 1 proposed as a migrant from 2 at time 1.
  std::vector<double> script(double u) { return {0.1, 0.3, 0.5, u}; }
};

TEST(AncestryMove, WorseProposalIsAcceptedOnlyWhenTheRatioExceedsTheDraw) {
  double ratio;
  {
    Costly probe;
    const double logLMt = probe.chain->logLMt, logLX = probe.chain->logLX;
    probe.run(ancestryMove, probe.script(1.0));
    // Alone in its new cell, one of two in its old one: h = ln(1/2).
    const double d = std::log(1.0 / 2.0) + (((probe.chain->logLMtNew + probe.chain->logLXNew) - logLMt) - logLX);
    ASSERT_LT(d, 0.0);
    ratio = std::exp(d);
  }
  for (double u : {ratio, std::nextafter(ratio, 0.0)}) {
    Costly s;
    const double logLMt = s.chain->logLMt, logLX = s.chain->logLX;
    s.run(ancestryMove, s.script(u));
    const bool accepted = u < ratio;
    EXPECT_EQ(s.data->individuals[1].sourcePop, accepted ? 2 : 1);
    EXPECT_EQ(s.data->individuals[1].migrantTime, accepted ? 1 : 0);
    EXPECT_EQ(s.chain->logLMt, accepted ? s.chain->logLMtNew : logLMt);
    EXPECT_EQ(s.chain->logLX, accepted ? s.chain->logLXNew : logLX);
    // The rejected scores stay in the New values.
    EXPECT_NE(s.chain->logLMtNew, logLMt);
    EXPECT_NE(s.chain->logLXNew, logLX);
    EXPECT_TRUE(test::chainIsConsistent(*s.data, *s.chain));
  }
}

}  // namespace
}  // namespace migrastat
