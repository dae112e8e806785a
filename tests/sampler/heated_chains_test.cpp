// Heated chains sample prior x likelihood^beta, and the swaps between them
// keep the product of those targets. Each is checked where the tempered
// target is known exactly: every move alone on a chain of one or two
// individuals whose tempered marginals have closed forms, on both engines;
// then a whole ladder of three temperatures, all five moves and the swaps,
// on data whose tempered marginals of every temperature are known. Also: the
// chains are the same whatever the number of threads.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "model/test_chain.h"
#include "run/run_driver.h"
#include "run/session.h"
#include "sampler/coupled_chains.h"
#include "sampler/iteration_loop.h"
#include "sampler/moves.h"
#include "support/recording_host.h"
#include "support/scratch_dir.h"

namespace migrastat {
namespace {

using test::HandChain;
using test::SeededUniforms;

// The average of observe() over a long run of one move alone, at beta.
template <class Move, class Observe>
double averageAlone(HandChain& s, Move move, Observe observe, int moves, std::int32_t seed) {
  SeededUniforms draws(seed);
  double sum = 0;
  for (int k = 0; k < moves; ++k) {
    ChainContext c = s.context(draws.uniforms);
    move(c);
    sum += observe();
  }
  return sum / moves;
}

const ChainEngine kEngines[] = {ChainEngine::Straightforward, ChainEngine::Tabulated};
const double kBetas[] = {1.0, 0.5, 0.2};

// One homozygote 0/0 of population 1 at a locus of two alleles, F = 0: the
// likelihood of q = p[1][1][0] is q^2 and its flat prior uniform, so at beta
// q ~ Beta(2 beta + 1, 1), of mean (2 beta + 1) / (2 beta + 2).
TEST(HeatedMoves, AlleleFrequencyMoveSamplesTheTemperedBeta) {
  for (ChainEngine engine : kEngines)
    for (double beta : kBetas) {
      SCOPED_TRACE(std::to_string(beta) + (engine == ChainEngine::Tabulated ? " tabulated" : " straightforward"));
      HandChain s(2, {2});
      s.engine = engine;
      s.beta = beta;
      s.windows.deltap = 0.5;
      s.addNonMigrant(1, 0, 0);
      s.ready();
      const double mean = averageAlone(
          s, alleleFrequencyMove, [&] { return s.chain->pmat[1][1][0]; }, 1000000, 3);
      EXPECT_NEAR(mean, (2 * beta + 1) / (2 * beta + 2), 0.004);
    }
}

// The same homozygote with both frequencies at 0.5: its likelihood in F is
// (1 + F) / 4 on the floor -1 to 1, so at beta 1 + F ~ 2 Beta(beta + 1, 1),
// and F has mean beta / (beta + 2).
TEST(HeatedMoves, InbreedingMoveSamplesTheTemperedTarget) {
  for (ChainEngine engine : kEngines)
    for (double beta : kBetas) {
      SCOPED_TRACE(std::to_string(beta) + (engine == ChainEngine::Tabulated ? " tabulated" : " straightforward"));
      HandChain s(2, {2});
      s.engine = engine;
      s.beta = beta;
      s.windows.deltaF = 1;
      s.addNonMigrant(1, 0, 0);
      s.ready();
      const double mean = averageAlone(
          s, inbreedingMove, [&] { return s.chain->Fvalue[1]; }, 1000000, 5);
      EXPECT_NEAR(mean, beta / (beta + 2), 0.008);
    }
}

// Two populations and one migrant into 1 from 2 (t = 1): the column of 1 is
// fixed by y = m[2][1], uniform on (0, 1/3) under the prior, with likelihood
// y, so at beta y ~ Beta(beta + 1, 1) / 3, of mean (beta + 1) / (3 (beta + 2)).
TEST(HeatedMoves, MigrationRateMoveSamplesTheTemperedTarget) {
  for (ChainEngine engine : kEngines)
    for (double beta : kBetas) {
      SCOPED_TRACE(std::to_string(beta) + (engine == ChainEngine::Tabulated ? " tabulated" : " straightforward"));
      HandChain s(2, {2});
      s.engine = engine;
      s.beta = beta;
      s.windows = startingWindows(0.15, 0.1, 0.15);
      s.add(1, 2, 1);
      s.ready();
      const double mean = averageAlone(
          s, migrationRateMove, [&] { return s.chain->migmat[2][1]; }, 1000000, 7);
      EXPECT_NEAR(mean, (beta + 1) / (3 * (beta + 2)), 0.002);
    }
}

// Two individuals of population 1, both homozygous 0/0, with fixed
// frequencies (0.9, 0.1) in 1 and (0.2, 0.8) in 2, F = 0 and m[2][1] = 0.2.
// Their ancestries are independent under the model: non-migrant with
// probability 0.4 and genotype likelihood 0.81, migrant 0.2 and 0.04,
// migrant's offspring 0.4 and 0.9 * 0.2; heated, each state in proportion to
// (rate x likelihood)^beta. Only with the count ratio heated together with
// logL(M,t|m) are the two independent (the counts' multinomial coefficient
// would tie them).
TEST(HeatedMoves, AncestryMoveSamplesTheTemperedAncestries) {
  const double weight[3] = {0.4 * 0.81, 0.2 * 0.04, 0.4 * 0.18};
  for (ChainEngine engine : kEngines)
    for (double beta : kBetas) {
      SCOPED_TRACE(std::to_string(beta) + (engine == ChainEngine::Tabulated ? " tabulated" : " straightforward"));
      HandChain s(2, {2});
      s.engine = engine;
      s.beta = beta;
      s.chain->pmat[1][1][0] = 0.9, s.chain->pmat[1][1][1] = 0.1;
      s.chain->pmat[2][1][0] = 0.2, s.chain->pmat[2][1][1] = 0.8;
      s.chain->migmat[1][1] = 0.8, s.chain->migmat[2][1] = 0.2;
      s.addNonMigrant(1, 0, 0);
      s.addNonMigrant(1, 0, 0);
      s.ready();
      std::array<double, 3> share{};
      constexpr int kMoves = 1000000;
      SeededUniforms draws(11);
      for (int k = 0; k < kMoves; ++k) {
        ChainContext c = s.context(draws.uniforms);
        ancestryMove(c);
        for (int i = 1; i <= 2; ++i) share[static_cast<std::size_t>(s.data->individuals[i].migrantTime)] += 0.5;
      }
      double z = 0;
      for (double w : weight) z += std::pow(w, beta);
      for (int t = 0; t < 3; ++t)
        EXPECT_NEAR(share[static_cast<std::size_t>(t)] / kMoves, std::pow(weight[t], beta) / z, 0.003) << "t " << t;
    }
}

// One missing entry at a locus of three alleles (0.5, 0.3, 0.2), no
// inbreeding: heated, an unordered genotype has probability in proportion to
// its likelihood to the power beta, shared evenly by a heterozygote's two
// orders (the proposal ratio is not heated).
TEST(HeatedMoves, MissingGenotypeMoveSamplesTheTemperedGenotypes) {
  const double p[3] = {0.5, 0.3, 0.2};
  for (ChainEngine engine : kEngines)
    for (double beta : {0.5, 0.2}) {
      SCOPED_TRACE(std::to_string(beta) + (engine == ChainEngine::Tabulated ? " tabulated" : " straightforward"));
      HandChain s(2, {3});
      s.engine = engine;
      s.beta = beta;
      for (int k = 1; k <= 2; ++k)
        for (int a = 0; a < 3; ++a) s.chain->pmat[k][1][a] = p[a];
      s.addNonMigrant(1, 0, 1);
      const int missing = s.addNonMigrant(1, 0, 0);
      s.markMissing(missing, 1);
      s.addNonMigrant(2, 2, 2);
      s.ready();
      std::array<double, 9> share{};
      constexpr int kMoves = 1000000;
      SeededUniforms draws(13);
      for (int k = 0; k < kMoves; ++k) {
        ChainContext c = s.context(draws.uniforms);
        missingGenotypeMove(c);
        const int* g = s.data->individuals[missing].genotype[1];
        share[static_cast<std::size_t>(g[0] * 3 + g[1])] += 1;
      }
      std::array<double, 9> exact{};
      double z = 0;
      for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) {
          const double likelihood = a == b ? p[a] * p[a] : 2 * p[a] * p[b];
          z += exact[static_cast<std::size_t>(a * 3 + b)] = std::pow(likelihood, beta) * (a == b ? 1 : 0.5);
        }
      for (int state = 0; state < 9; ++state)
        EXPECT_NEAR(share[static_cast<std::size_t>(state)] / kMoves, exact[static_cast<std::size_t>(state)] / z, 0.003)
            << "pair " << state;
    }
}

// ---------------------------------------------------------------------------
// A whole ladder. Two populations, one locus of a single allele (every
// genotype likelihood is 1, whatever F), and two individuals of population
// 1: the tempered target of a temperature is y = m[2][1] uniform on (0, 1/3)
// times the product of the two individuals' rates to the power beta (1 - 3y
// for a non-migrant, y for a migrant, 2y for a migrant's offspring). With n0,
// n1, n2 individuals in the three classes its mass is
//   2^(beta n2) (1/3)^(beta (n1 + n2) + 1) B(beta (n1 + n2) + 1, beta n0 + 1),
// which gives every temperature's share of non-migrants exactly.

double massOf(double beta, int n0, int n1, int n2) {
  const double migrants = beta * (n1 + n2);
  return std::pow(2.0, beta * n2) * std::pow(1.0 / 3, migrants + 1) * std::beta(migrants + 1, beta * n0 + 1);
}

double nonMigrantShare(double beta) {
  // Over the nine ordered pairs of classes: each individual's share.
  double z = 0, nonMigrant = 0;
  for (int a = 0; a < 3; ++a)
    for (int b = 0; b < 3; ++b) {
      const int n[3] = {(a == 0) + (b == 0), (a == 1) + (b == 1), (a == 2) + (b == 2)};
      const double mass = massOf(beta, n[0], n[1], n[2]);
      z += mass;
      nonMigrant += mass * n[0] / 2.0;
    }
  return nonMigrant / z;
}

struct NoProgress final : LoopProgress {
  void stepProgressBy(int) override {}
  void appendLogLine(const std::string&) override {}
  void processPendingMessages() override {}
};

struct NoSamples final : SampleRecorder {
  void recordSample(const GenotypeData&, const ChainState&) override {}
};

struct Ladder {
  std::vector<std::unique_ptr<HandChain>> chains;
  std::vector<UniformRng> rngs;
  std::vector<ChangeCounters> changes;
  UniformRng swapRng = companionGenerator(17, 0);
  std::vector<SwapCounts> swaps;

  explicit Ladder(int size) : rngs(static_cast<std::size_t>(size)), changes(static_cast<std::size_t>(size)) {
    for (int k = 0; k < size; ++k) {
      auto s = std::make_unique<HandChain>(2, std::vector<int>{1});
      s->engine = ChainEngine::Tabulated;
      s->addNonMigrant(1);
      s->addNonMigrant(1);
      s->ready();
      chains.push_back(std::move(s));
      rngs[static_cast<std::size_t>(k)] = companionGenerator(17, static_cast<std::uint32_t>(k + 1));
    }
  }
  CoupledChains couple(const HeatedLadder& ladder, int threads) {
    std::vector<TemperedState> states;
    std::vector<TemperatureSlot> slots;
    for (std::size_t k = 0; k < chains.size(); ++k) {
      states.push_back({chains[k]->data.get(), chains[k]->chain.get()});
      slots.push_back({&rngs[k], &changes[k]});
    }
    return CoupledChains(ladder, std::move(states), std::move(slots), swapRng, swaps, chains[0]->windows,
                         MoveRules::Corrected, ChainEngine::Tabulated, threads);
  }
};

TEST(HeatedLadder, EveryTemperatureSamplesItsTemperedTargetWithTheSwaps) {
  const HeatedLadder ladder{{1.0, 0.5, 0.2}, 1};
  Ladder chains(3);
  CoupledChains coupled = chains.couple(ladder, 1);
  NoProgress progress;
  NoSamples samples;
  constexpr int kIterations = 300000;
  const IterationSchedule schedule{kIterations, 1000, kIterations};
  std::array<double, 3> nonMigrants{};
  for (int it = 0; it < kIterations; ++it) {
    ASSERT_EQ(coupled.runSpan(schedule, it, it + 1, nullptr, samples, progress), it + 1);
    for (int k = 0; k < 3; ++k) {
      const GenotypeData& data = *coupled.at(k).data;
      for (int i = 1; i <= 2; ++i) nonMigrants[static_cast<std::size_t>(k)] += data.individuals[i].migrantTime == 0;
    }
  }
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(ladder.betas[static_cast<std::size_t>(k)]);
    EXPECT_NEAR(nonMigrants[static_cast<std::size_t>(k)] / (2.0 * kIterations),
                nonMigrantShare(ladder.betas[static_cast<std::size_t>(k)]), 0.008);
  }
  // The swaps happened, often: one pair each iteration.
  ASSERT_EQ(chains.swaps.size(), 2u);
  EXPECT_EQ(chains.swaps[0].proposed + chains.swaps[1].proposed, kIterations);
  for (const SwapCounts& s : chains.swaps) EXPECT_GT(s.accepted * 2, s.proposed);
  // The shares differ enough for the check to see a wrong swap: a ladder
  // whose states were exchanged always would give every temperature the same.
  EXPECT_GT(nonMigrantShare(1.0) - nonMigrantShare(0.2), 0.05);
}

// The swap rule itself, on two finite sets of states: the exchange kernel
// keeps pi_beta x pi_beta' invariant, in exact arithmetic on the rule's own
// acceptance probabilities (found by bisection on the draw).
TEST(HeatedLadder, TheSwapRuleIsInDetailedBalanceWithTheProductTarget) {
  const std::vector<double> energies = {-3.0, -0.5, -7.25, -1.0};
  const double beta = 0.8, betaNext = 0.35;
  auto acceptance = [&](double e, double eNext) {
    struct Fixed final : UniformSource {
      double u = 0;
      int drawn = 0;
      double draw() override {
        ++drawn;
        return u;
      }
    } fixed;
    fixed.u = 0.5;
    if (swapAccepted(beta, betaNext, e, eNext, fixed) && fixed.drawn == 0) return 1.0;
    double lo = 0, hi = 1;
    for (int k = 0; k < 60; ++k) {
      fixed.u = (lo + hi) / 2;
      (swapAccepted(beta, betaNext, e, eNext, fixed) ? lo : hi) = fixed.u;
    }
    return lo;
  };
  for (double x : energies)
    for (double y : energies) {
      // State x at beta and y at betaNext, and the exchanged pair.
      const double forward = std::exp(beta * x + betaNext * y) * acceptance(x, y);
      const double backward = std::exp(beta * y + betaNext * x) * acceptance(y, x);
      EXPECT_NEAR(forward / backward, 1, 1e-12) << x << " " << y;
    }
}

// A heated run is the same report, log and all, on one thread or one per
// chain; tuned too, every temperature tuning its own windows.
class HeatedRun : public ::testing::TestWithParam<bool> {};

TEST_P(HeatedRun, IsTheSameWhateverTheNumberOfThreads) {
  const bool tuned = GetParam();
  test::ScratchDir dir;
  auto runOn = [&](int threads) {
    auto session = Session::create();
    RecordingHost host;
    RunRequest request;
    request.genotypeFileName = std::string(MIGRASTAT_SOURCE_DIR) + "/tests/end_to_end/reference/three-pops-missing.txt";
    request.texts.iterations = "3000";
    request.texts.samplingFrequency = "20";
    request.texts.burnIn = "500";
    request.texts.reportPath = dir.path("report.txt");
    request.boxes.fill(true);
    request.heated.chains = 4;
    request.heated.swapInterval = 3;
    request.heated.lambda = 0.2;
    request.heated.threads = threads;
    if (tuned) {
      // Two batches and the freeze in the burn-in.
      request.texts.burnIn = "2100";
      request.tune = true;
    }
    EXPECT_EQ(runAnalysis(*session, host, request), RunOutcome::Completed);
    return std::pair{test::ScratchDir::readFile(dir.path("report.txt")), host.events};
  };
  const auto one = runOn(1), two = runOn(2), four = runOn(4);
  EXPECT_TRUE(one.first == two.first && one.first == four.first) << "the reports differ";
  EXPECT_EQ(one.second, two.second);
  EXPECT_EQ(one.second, four.second);
  EXPECT_EQ(one.first.find("DELTAS TUNED IN THE BURN-IN") != std::string::npos, tuned);
}

INSTANTIATE_TEST_SUITE_P(Tuning, HeatedRun, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Tuned" : "Untuned"; });

}  // namespace
}  // namespace migrastat
