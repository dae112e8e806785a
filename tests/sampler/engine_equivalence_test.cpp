// The tabulated engine against the straightforward one: whole runs compared
// byte for byte, chains compared state by state after every iteration, and
// Metropolis tests whose bounded estimate cannot decide, so that the exact
// sums must.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <limits>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "support/table_bytes.h"
#include "data/genotype_reader.h"
#include "model/test_chain.h"
#include "run/run_driver.h"
#include "run/run_state.h"
#include "run/session.h"
#include "sampler/iteration_loop.h"
#include "simulate/simulation_model.h"
#include "simulate/simulator.h"
#include "support/recording_host.h"
#include "support/scratch_dir.h"

namespace migrastat {
namespace {

namespace fs = std::filesystem;

const fs::path kSource = MIGRASTAT_SOURCE_DIR;

// Simulated sets: several populations, inbreeding and missing genotypes.
std::string simulatedFile(const test::ScratchDir& dir, const std::string& name, simulate::SimulationRequest request) {
  const simulate::SimulatedData data = simulate::simulateData(simulate::buildSimulationModel(request));
  std::ostringstream text;
  simulate::writeGenotypeFile(text, data, {"simulated for the engine comparison"});
  return dir.write(name, text.str());
}

std::vector<std::string> dataFiles(const test::ScratchDir& dir) {
  std::vector<std::string> files = {
      (kSource / "tests/end_to_end/cases/tiny-two.txt").string(),
      (kSource / "tests/end_to_end/cases/single-allele.txt").string(),
      (kSource / "tests/end_to_end/reference/two-pops.txt").string(),
      (kSource / "tests/end_to_end/reference/three-pops-missing.txt").string(),
      (kSource / "tests/end_to_end/reference/five-pops.txt").string(),
  };
  simulate::SimulationRequest four;
  four.nPops = 4;
  four.individuals = {25, 30, 20, 25};
  four.nLoci = 6;
  four.alleles = {2, 5, 9, 3, 12, 1};
  four.migrationRate = 0.03;
  four.inbreeding = {0.3, 0, 0.1, 0};
  four.missingFraction = 0.06;
  four.seed = 4;
  files.push_back(simulatedFile(dir, "four.txt", four));
  simulate::SimulationRequest seven;
  seven.nPops = 7;
  seven.individuals = {12};
  seven.nLoci = 4;
  seven.alleles = {6};
  seven.migrationRate = 0.02;
  seven.fst = 0.3;
  seven.seed = 7;
  files.push_back(simulatedFile(dir, "seven.txt", seven));
  return files;
}

// Seeds and windows: the defaults, narrow ones, windows wide enough to reach
// every reflection and the redraws, and one that pushes frequencies past 1.
struct Setting {
  const char* seed;
  const char* deltap;
  const char* deltam;
  const char* deltaF;
};
const Setting kSettings[] = {
    {"10", "0.15", "0.15", "0.15"},
    {"3", "1.5", "0.33", "2"},
    {"12345", "0.3", "0.1", "0.2"},
    {"77", "2.5", "0.05", "0.9"},
};

struct RunOutput {
  std::string report;
  std::vector<std::string> events;
};

RunOutput runWith(const std::string& genotypes, const std::string& report, const Setting& setting, MoveRules rules,
                  ChainEngine engine, int heated = 1, std::int32_t jointInterval = 0, bool beyondCapacity = false,
                  bool alleleSweep = false, std::int32_t redrawInterval = 0) {
  auto session = Session::create();
  RecordingHost host;
  RunRequest request;
  request.genotypeFileName = genotypes;
  request.texts.seed = setting.seed;
  request.texts.iterations = "1200";
  request.texts.samplingFrequency = "20";
  request.texts.burnIn = "300";
  request.texts.deltap = setting.deltap;
  request.texts.deltam = setting.deltam;
  request.texts.deltaF = setting.deltaF;
  request.texts.reportPath = report;
  request.boxes.fill(true);
  request.moveRules = rules;
  request.engine = engine;
  request.heated.chains = heated;
  request.heated.swapInterval = 7;
  request.heated.lambda = 0.3;
  request.jointInterval = jointInterval;
  request.beyondCapacity = beyondCapacity;
  request.alleleSweep = alleleSweep;
  request.redrawInterval = redrawInterval;
  request.tune = alleleSweep;  // the sweep's tuning counts a proposal per locus
  EXPECT_EQ(runAnalysis(*session, host, request), RunOutcome::Completed);
  std::ifstream in(report, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return {text.str(), host.events};
}

TEST(EngineEquivalence, ReportsAndLogLinesAreIdenticalOnEveryDataSetSettingAndRule) {
  test::ScratchDir dir;
  for (const std::string& file : dataFiles(dir))
    for (const Setting& setting : kSettings)
      for (MoveRules rules : {MoveRules::Corrected, MoveRules::AsFirstPublished}) {
        SCOPED_TRACE(file + " seed " + setting.seed + " windows " + setting.deltap + "/" + setting.deltam + "/" +
                     setting.deltaF + (rules == MoveRules::Corrected ? "" : " uncorrected"));
        const RunOutput a = runWith(file, dir.path("a.txt"), setting, rules, ChainEngine::Straightforward);
        const RunOutput b = runWith(file, dir.path("a.txt"), setting, rules, ChainEngine::Tabulated);
        ASSERT_GT(a.report.size(), 1000u);
        EXPECT_TRUE(a.report == b.report) << "the reports differ";
        EXPECT_EQ(a.events, b.events);
      }
}

// Heated runs: every chain of the ladder runs on the engine, and the swaps
// read the chains' sums.
TEST(EngineEquivalence, HeatedRunsGiveIdenticalReportsOnEveryDataSet) {
  test::ScratchDir dir;
  for (const std::string& file : dataFiles(dir))
    for (const Setting& setting : {kSettings[0], kSettings[1]})
      for (MoveRules rules : {MoveRules::Corrected, MoveRules::AsFirstPublished}) {
        SCOPED_TRACE(file + " seed " + setting.seed + (rules == MoveRules::Corrected ? "" : " uncorrected"));
        const RunOutput a = runWith(file, dir.path("a.txt"), setting, rules, ChainEngine::Straightforward, 4);
        const RunOutput b = runWith(file, dir.path("a.txt"), setting, rules, ChainEngine::Tabulated, 4);
        EXPECT_TRUE(a.report == b.report) << "the reports differ";
        EXPECT_EQ(a.events, b.events);
      }
}

// The joint move forms the cache, the sums and the tables anew from the
// state it accepts: both engines go on from the same bits, plain and heated.
TEST(EngineEquivalence, RunsWithTheJointMoveGiveIdenticalReports) {
  test::ScratchDir dir;
  for (const std::string& file : dataFiles(dir))
    for (int heated : {1, 3}) {
      SCOPED_TRACE(file + " heated " + std::to_string(heated));
      const RunOutput a =
          runWith(file, dir.path("a.txt"), kSettings[0], MoveRules::Corrected, ChainEngine::Straightforward, heated, 2);
      const RunOutput b =
          runWith(file, dir.path("a.txt"), kSettings[0], MoveRules::Corrected, ChainEngine::Tabulated, heated, 2);
      EXPECT_TRUE(a.report == b.report) << "the reports differ";
      EXPECT_EQ(a.events, b.events);
      const std::string joint = "Joint moves accepted: absorb ";
      bool logged = false;
      for (const std::string& e : a.events) logged = logged || e.find(joint) != std::string::npos;
      EXPECT_TRUE(logged) << "no line of the joint moves";
    }
}

// So does the redraw move: plain, heated, and heated with joint moves too.
TEST(EngineEquivalence, RunsWithTheRedrawMoveGiveIdenticalReports) {
  test::ScratchDir dir;
  for (const std::string& file : dataFiles(dir))
    for (const auto& [heated, joint] : {std::pair{1, 0}, std::pair{3, 0}, std::pair{3, 3}}) {
      SCOPED_TRACE(file + " heated " + std::to_string(heated) + " joint " + std::to_string(joint));
      const RunOutput a = runWith(file, dir.path("a.txt"), kSettings[1], MoveRules::Corrected,
                                  ChainEngine::Straightforward, heated, joint, false, false, 2);
      const RunOutput b = runWith(file, dir.path("a.txt"), kSettings[1], MoveRules::Corrected, ChainEngine::Tabulated,
                                  heated, joint, false, false, 2);
      EXPECT_TRUE(a.report == b.report) << "the reports differ";
      EXPECT_EQ(a.events, b.events);
      bool logged = false;
      for (const std::string& e : a.events) logged = logged || e.find("Redraw moves accepted: ") != std::string::npos;
      EXPECT_TRUE(logged) << "no line of the redraw moves";
    }
}

// The allele-frequency sweep, tuned, plain and heated with joint moves.
TEST(EngineEquivalence, RunsWithTheAlleleSweepGiveIdenticalReports) {
  test::ScratchDir dir;
  for (const std::string& file : dataFiles(dir))
    for (const auto& [heated, joint] : {std::pair{1, 0}, std::pair{3, 2}}) {
      SCOPED_TRACE(file + " heated " + std::to_string(heated) + " joint " + std::to_string(joint));
      const RunOutput a = runWith(file, dir.path("a.txt"), kSettings[1], MoveRules::Corrected,
                                  ChainEngine::Straightforward, heated, joint, false, true);
      const RunOutput b = runWith(file, dir.path("a.txt"), kSettings[1], MoveRules::Corrected, ChainEngine::Tabulated,
                                  heated, joint, false, true);
      EXPECT_TRUE(a.report == b.report) << "the reports differ";
      EXPECT_EQ(a.events, b.events);
      EXPECT_NE(a.report.find("allele frequencies: one proposal at each locus every iteration"), std::string::npos);
    }
}

// A chain started from a genotype file as a run starts it.
// A file of `pops` populations of `perPop` individuals at `loci` loci with
// up to `alleles` alleles, a genotype in 16 missing, from a fixed generator
// (the simulator keeps to the capacities).
std::string beyondCapacityFile(const test::ScratchDir& dir, const std::string& name, int pops, int perPop, int loci,
                               int alleles) {
  std::uint32_t x = 2024;
  auto next = [&x](int n) { return static_cast<int>(((x = x * 1664525u + 1013904223u) >> 8) % n); };
  std::ostringstream text;
  for (int p = 1; p <= pops; ++p)
    for (int k = 1; k <= perPop; ++k)
      for (int l = 1; l <= loci; ++l) {
        // Allele frequencies that differ between populations: a favourite allele per population and locus.
        const int favourite = (p * 7 + l * 3) % alleles;
        auto allele = [&] { return 1 + (next(3) == 0 ? next(alleles) : favourite); };
        text << "I" << p << "_" << k << " P" << p << " L" << l << " ";
        if (next(16) == 0)
          text << "0 0\n";
        else
          text << allele() << " " << allele() << "\n";
      }
  return dir.write(name, text.str());
}

TEST(EngineEquivalence, ShapesBeyondTheCapacitiesGiveIdenticalReports) {
  test::ScratchDir dir;
  struct Shape {
    std::string file;
    int heated;
    std::int32_t joint;
  };
  const Shape shapes[] = {
      {beyondCapacityFile(dir, "wide.txt", 25, 2, 60, 50), 1, 0},
      {beyondCapacityFile(dir, "wide.txt", 25, 2, 60, 50), 3, 2},
      {beyondCapacityFile(dir, "many.txt", 2, 3000, 2, 3), 1, 0},
      {beyondCapacityFile(dir, "alleles.txt", 3, 300, 2, 400), 1, 0},  // above 256 alleles at a locus
  };
  for (const Shape& shape : shapes)
    for (MoveRules rules : {MoveRules::Corrected, MoveRules::AsFirstPublished}) {
      SCOPED_TRACE(shape.file + " heated " + std::to_string(shape.heated) +
                   (rules == MoveRules::Corrected ? "" : " uncorrected"));
      const RunOutput a = runWith(shape.file, dir.path("a.txt"), kSettings[0], rules, ChainEngine::Straightforward,
                                  shape.heated, shape.joint, true);
      const RunOutput b = runWith(shape.file, dir.path("a.txt"), kSettings[0], rules, ChainEngine::Tabulated,
                                  shape.heated, shape.joint, true);
      ASSERT_GT(a.report.size(), 1000u);
      EXPECT_EQ(a.report.find("exceeds capacity"), std::string::npos);
      EXPECT_TRUE(a.report == b.report) << "the reports differ";
      EXPECT_EQ(a.events, b.events);
    }
}

struct FileChain {
  std::unique_ptr<RunState> state = RunState::create();
  UniformRng rng;
  GeneratorUniforms uniforms{rng};
  ProposalWindows windows;

  FileChain(const std::string& path, std::int32_t seed, const ProposalWindows& w, bool exactSums = false) : windows(w) {
    transferGenotypes(readGenotypeText(test::ScratchDir::readFile(path)), state->data);
    state->chain.exactGenotypeSum = exactSums;
    rng.idum = -seed;
    Report closed;
    initialiseChain(state->data, state->chain, uniforms, closed);
    finishInitialisation(state->data, state->chain);
  }
  ChainContext context(MoveRules rules, ChainEngine engine) {
    return ChainContext{state->data, state->chain, uniforms, windows, state->changes, rules, engine};
  }
};

// Everything a later iteration or the report can read, the genotype sum as
// its settled value.
::testing::AssertionResult sameState(const FileChain& a, const FileChain& b) {
  const ChainState& x = a.state->chain;
  const ChainState& y = b.state->chain;
  const GenotypeData& d = a.state->data;
  const int N = d.nIndividuals;
  auto differs = [](const void* p, const void* q, std::size_t n) { return std::memcmp(p, q, n) != 0; };
  if (differs(&a.rng, &b.rng, sizeof a.rng)) return ::testing::AssertionFailure() << "generator states";
  if (!sameTableBytes(x.pmat, y.pmat) || !sameTableBytes(x.pmatNew, y.pmatNew))
    return ::testing::AssertionFailure() << "allele frequencies";
  if (!sameTableBytes(x.Fvalue, y.Fvalue) || !sameTableBytes(x.FvalueNew, y.FvalueNew))
    return ::testing::AssertionFailure() << "inbreeding values";
  if (!sameTableBytes(x.migmat, y.migmat) || !sameTableBytes(x.migmatNew, y.migmatNew))
    return ::testing::AssertionFailure() << "migration rates";
  if (!sameIndividuals(d.individuals, b.state->data.individuals, N + 1, d.nLoci) ||
      !sameIndividuals(x.individualsNew, y.individualsNew, N + 1, d.nLoci))
    return ::testing::AssertionFailure() << "individuals";
  // The tabulated chain's proposal copy may lag behind its cache, as its flag
  // says (the allele move leaves it to the exact sums to bring up to date).
  if (!sameTableBytes(x.logLXCache, y.logLXCache) || !sameTableBytes(x.logLXCacheNew, x.logLXCache) ||
      (!y.tables.proposalCacheLags && !sameTableBytes(y.logLXCacheNew, y.logLXCache)))
    return ::testing::AssertionFailure() << "genotype cache";
  // The tabulated chain's copies by locus mirror what they copy.
  const LikelihoodTables& t = y.tables;
  const GenotypeData& e = b.state->data;
  for (int i = 1; i <= N; ++i) {
    const Individual& r = e.individuals[i];
    if (t.ancestry[i].sampled != r.sampledPop || t.ancestry[i].source != r.sourcePop ||
        t.ancestry[i].time != r.migrantTime)
      return ::testing::AssertionFailure() << "copied ancestry of " << i;
    for (int l = 1; l <= e.nLoci; ++l)
      if (differs(&t.cacheByLocus[l][i], &y.logLXCache[i][l], sizeof(double)) ||
          t.genotypeByLocus[l][i][0] != r.genotype[l][0] || t.genotypeByLocus[l][i][1] != r.genotype[l][1])
        return ::testing::AssertionFailure() << "copies by locus at " << i << "," << l;
  }
  for (int k = 1; k <= e.nPops; ++k)
    for (int l = 1; l <= e.nLoci; ++l)
      if (t.minFrequency[k][l] != smallestFrequency(y.pmat[k][l], e.nAlleles[l]))
        return ::testing::AssertionFailure() << "smallest frequency at " << k << "," << l;
  const double lx = settledLogLX(x), ly = settledLogLX(y);
  if (differs(&lx, &ly, sizeof lx)) return ::testing::AssertionFailure() << "logLX " << lx << " and " << ly;
  if (differs(&x.logLMt, &y.logLMt, sizeof x.logLMt)) return ::testing::AssertionFailure() << "logLMt";
  const ChangeCounters& p = a.state->changes;
  const ChangeCounters& q = b.state->changes;
  if (p.nChangesP != q.nChangesP || p.nChangesF != q.nChangesF || p.nChangesM != q.nChangesM)
    return ::testing::AssertionFailure() << "change counters";
  if (a.windows.migWindow != b.windows.migWindow) return ::testing::AssertionFailure() << "migration window";
  return ::testing::AssertionSuccess();
}

// Both engines side by side, compared after every iteration; `disturb` may
// widen the tabulated engine's bounds before each iteration.
template <class Disturb>
void compareIterations(const std::string& file, const Setting& setting, MoveRules rules, int iterations,
                       Disturb disturb, double beta = 1, bool exactSums = false) {
  const ProposalWindows w =
      startingWindows(std::stod(setting.deltap), std::stod(setting.deltam), std::stod(setting.deltaF));
  const std::int32_t seed = std::stoi(setting.seed);
  FileChain plain(file, seed, w, exactSums), fast(file, seed, w, exactSums);
  ASSERT_TRUE(fast.state->chain.tables.built);
  ASSERT_TRUE(sameState(plain, fast));
  ChainContext pc = plain.context(rules, ChainEngine::Straightforward);
  ChainContext fc = fast.context(rules, ChainEngine::Tabulated);
  pc.beta = fc.beta = beta;
  for (int iteration = 0; iteration < iterations; ++iteration) {
    disturb(fast.state->chain);
    runIteration(pc);
    runIteration(fc);
    // A settlement now and then, as samples and trace lines make (with exact
    // sums it also chooses whether the total is kept cell by cell): it
    // changes no decision.
    if (iteration % 7 == 3) settleLogLX(fast.state->chain);
    plain.windows = pc.windows;
    fast.windows = fc.windows;
    ASSERT_TRUE(sameState(plain, fast)) << "after iteration " << iteration;
  }
  EXPECT_TRUE(test::ownGenotypeCountsAreConsistent(fast.state->data, fast.state->chain.tables));
  // The total the tabulated engine keeps is the cache's, formed afresh.
  const GenotypeData& d = fast.state->data;
  const double total = cacheTotal(d.nIndividuals, d.nLoci, fast.state->chain.logLXCache, exactSums);
  const double kept = settledLogLX(fast.state->chain);
  EXPECT_EQ(std::memcmp(&total, &kept, sizeof total), 0) << total << " " << kept;
}

TEST(EngineEquivalence, ChainStatesAgreeAfterEveryIteration) {
  test::ScratchDir dir;
  for (const std::string& file : dataFiles(dir))
    for (const Setting& setting : kSettings)
      for (MoveRules rules : {MoveRules::Corrected, MoveRules::AsFirstPublished})
        for (bool exactSums : {false, true}) {
          SCOPED_TRACE(file + " seed " + setting.seed + (rules == MoveRules::Corrected ? "" : " uncorrected") +
                       (exactSums ? " exact sums" : ""));
          compareIterations(
              file, setting, rules, 250, [](ChainState&) {}, 1, exactSums);
        }
}

// Heated chains: the tabulated engine decides from the untempered interval
// mapped through beta, which must settle exactly what the tempered d does.
TEST(EngineEquivalence, HeatedChainStatesAgreeAfterEveryIteration) {
  test::ScratchDir dir;
  for (const std::string& file : dataFiles(dir))
    for (const Setting& setting : kSettings)
      for (double beta : {0.8, 0.3}) {
        SCOPED_TRACE(file + " seed " + setting.seed + " beta " + std::to_string(beta));
        compareIterations(
            file, setting, MoveRules::Corrected, 200, [](ChainState&) {}, beta);
      }
  const std::vector<std::string> files = dataFiles(dir);
  SCOPED_TRACE("uncorrected, beta 0.6");
  compareIterations(
      files[3], kSettings[1], MoveRules::AsFirstPublished, 200, [](ChainState&) {}, 0.6);
  for (const std::string& file : files) {
    SCOPED_TRACE(file + " exact sums, beta 0.5");
    compareIterations(
        file, kSettings[0], MoveRules::Corrected, 200, [](ChainState&) {}, 0.5, true);
  }
}

// The inbreeding move's 32-bit proposal stamp wrapping round in the middle of
// a chain: the homozygote values stamped before must not be taken for those
// of the proposals after it.
TEST(EngineEquivalence, TheInbreedingStampWrappingRoundChangesNothing) {
  test::ScratchDir dir;
  for (const std::string& file : dataFiles(dir)) {
    SCOPED_TRACE(file);
    int calls = 0;
    compareIterations(file, kSettings[0], MoveRules::Corrected, 60, [&calls](ChainState& s) {
      if (++calls == 1) s.scratch.proposalStamp = std::numeric_limits<std::uint32_t>::max() - 3;
    });
  }
}

// Bounds widened past any use (a rounding bound per cell of 1e100, far
// beyond any difference, yet finite): every Metropolis test is ambiguous and
// must fall back to the sequential sums.
TEST(EngineEquivalence, ForcedFallbackOnEveryTestGivesTheSameChain) {
  test::ScratchDir dir;
  const std::vector<std::string> files = dataFiles(dir);
  for (const std::string& file : {files[3], files[5]})
    for (const Setting& setting : {kSettings[0], kSettings[1]}) {
      SCOPED_TRACE(file + " seed " + setting.seed);
      GenotypeSumTracker seen;
      compareIterations(file, setting, MoveRules::Corrected, 150, [&seen](ChainState& chain) {
        chain.tables.sum.cellGamma = 1e100;
        seen = chain.tables.sum;
      });
      EXPECT_GT(seen.decisions, 300);
      EXPECT_GT(seen.fallbacks, 100);
      EXPECT_EQ(seen.fallbacks + seen.unchangedDecisions, seen.decisions);
      compareIterations(
          file, setting, MoveRules::Corrected, 150,
          [&seen](ChainState& chain) {
            chain.tables.sum.cellGamma = 1e100;
            seen = chain.tables.sum;
          },
          0.5);
      EXPECT_EQ(seen.fallbacks + seen.unchangedDecisions, seen.decisions);
    }
}

// With exact sums the statistic does not depend on the rounding of a sum of
// the whole table: a rounding bound per cell as for a table of some 10^12
// cells (cellGamma 2 n u) makes the sequential sums' tests fall back far more
// often, and leaves those of the exact sums as they were, with the chain the
// straightforward one.
TEST(EngineEquivalence, ExactSumsDecideWithoutTheRoundingOfTheWholeTable) {
  test::ScratchDir dir;
  const std::vector<std::string> files = dataFiles(dir);
  for (const std::string& file : {files[3], files[5]})
    for (double beta : {1.0, 0.5})
      for (bool exactSums : {false, true}) {
        SCOPED_TRACE(file + " beta " + std::to_string(beta) + (exactSums ? " exact sums" : ""));
        std::int64_t fallbacks[2] = {0, 0};  // undisturbed, disturbed
        for (double cellGamma : {0.0, 1e-4}) {
          GenotypeSumTracker seen;
          compareIterations(
              file, kSettings[0], MoveRules::Corrected, 300,
              [&seen, cellGamma](ChainState& chain) {
                if (cellGamma != 0) chain.tables.sum.cellGamma = cellGamma;
                seen = chain.tables.sum;
              },
              beta, exactSums);
          EXPECT_GT(seen.decisions, 600);
          fallbacks[cellGamma != 0] = seen.fallbacks;
        }
        if (exactSums)
          EXPECT_EQ(fallbacks[1], fallbacks[0]);
        else
          EXPECT_GT(fallbacks[1], 2 * fallbacks[0] + 50);
      }
}

// Undisturbed, the estimate decides nearly every test (and d is known
// exactly when a proposal changes no cell).
TEST(EngineEquivalence, TheEstimateDecidesAlmostEveryTest) {
  const ProposalWindows w = startingWindows(0.15, 0.15, 0.15);
  FileChain fast((kSource / "tests/end_to_end/reference/three-pops-missing.txt").string(), 7, w);
  ChainContext c = fast.context(MoveRules::Corrected, ChainEngine::Tabulated);
  for (int iteration = 0; iteration < 2000; ++iteration) runIteration(c);
  const GenotypeSumTracker& t = fast.state->chain.tables.sum;
  EXPECT_GT(t.decisions, 6000);
  EXPECT_LT(t.fallbacks * 100, t.decisions) << t.fallbacks << " fallbacks";
  EXPECT_GT(t.coarseDecisions, 0);  // the inbreeding move's bounds without logarithms

  // A heated chain's mapped intervals decide as often.
  FileChain heated((kSource / "tests/end_to_end/reference/three-pops-missing.txt").string(), 7, w);
  ChainContext h = heated.context(MoveRules::Corrected, ChainEngine::Tabulated);
  h.beta = 0.7;
  for (int iteration = 0; iteration < 2000; ++iteration) runIteration(h);
  const GenotypeSumTracker& ht = heated.state->chain.tables.sum;
  EXPECT_GT(ht.decisions, 6000);
  EXPECT_LT(ht.fallbacks * 100, ht.decisions) << ht.fallbacks << " fallbacks";
  EXPECT_GT(ht.coarseDecisions, 0);
}

// Hand-built chains where the estimate is ambiguous: the proposal leaves
// every cell as it is (d = 0 exactly), or the draw equals exp(d).
struct Ambiguous : test::HandChain {
  Ambiguous() : HandChain(3, {2, 3}) {
    // Nobody reads population 3; individuals 1 and 2 carry migrant history.
    addNonMigrant(1, 0, 1);
    addNonMigrant(1, 1, 1);
    add(2, 1, 1, 0, 1);
    add(2, 1, 2, 1, 2);
    addNonMigrant(2, 2, 0);
    markMissing(5, 2);
    engine = ChainEngine::Tabulated;
    ready();
  }
};

// coarse: how many tests the coarse interval should decide (-1: not checked).
template <class Fixture = Ambiguous, class Move>
void expectSameOutcome(Move move, const std::vector<double>& script, bool expectFallback, bool expectUnchanged = false,
                       int coarse = -1, double beta = 1) {
  Fixture plain, fast;
  plain.engine = ChainEngine::Straightforward;
  plain.beta = fast.beta = beta;
  ASSERT_TRUE(fast.chain->tables.built);
  const std::int64_t before = fast.chain->tables.sum.fallbacks;
  const std::int64_t unchangedBefore = fast.chain->tables.sum.unchangedDecisions;
  const std::int64_t coarseBefore = fast.chain->tables.sum.coarseDecisions;
  plain.run(move, script);
  fast.run(move, script);
  EXPECT_EQ(plain.uniforms.taken(), fast.uniforms.taken());
  EXPECT_TRUE(sameTableBytes(plain.chain->pmat, fast.chain->pmat));
  EXPECT_TRUE(sameTableBytes(plain.chain->Fvalue, fast.chain->Fvalue));
  EXPECT_TRUE(sameTableBytes(plain.chain->logLXCache, fast.chain->logLXCache));
  EXPECT_EQ(plain.chain->logLX, settledLogLX(*fast.chain));
  EXPECT_EQ(plain.chain->logLMt, fast.chain->logLMt);
  EXPECT_TRUE(sameIndividuals(plain.data->individuals, fast.data->individuals, plain.data->nIndividuals + 1,
                              plain.data->nLoci));
  EXPECT_EQ(plain.changes.nChangesP, fast.changes.nChangesP);
  EXPECT_EQ(plain.changes.nChangesF, fast.changes.nChangesF);
  EXPECT_EQ(fast.chain->tables.sum.fallbacks - before, expectFallback ? 1 : 0);
  EXPECT_EQ(fast.chain->tables.sum.unchangedDecisions - unchangedBefore, expectUnchanged ? 1 : 0);
  if (coarse >= 0) {
    EXPECT_EQ(fast.chain->tables.sum.coarseDecisions - coarseBefore, coarse);
  }
  EXPECT_TRUE(test::chainIsConsistent(*fast.data, *fast.chain));
  EXPECT_TRUE(test::ownGenotypeCountsAreConsistent(*fast.data, fast.chain->tables));
}

TEST(EngineEquivalence, AProposalThatChangesNoCellIsDecidedOnTheExactD) {
  // Population 3 (draw 0.9), locus 1 of two alleles (no Jacobian): d = +0,
  // so the strict test draws and accepts on any draw.
  expectSameOutcome(alleleFrequencyMove, {0.9, 0.1, 0.3, 0.6, 0.999}, false, true);
  // F of population 3: nobody's cell reads it.
  expectSameOutcome(inbreedingMove, {0.9, 0.6, 0.999}, false, true);
  // The missing genotype (2, 0) of individual 5 at locus 2 proposed anew as
  // itself: d = +0 and the not-less test accepts without a draw.
  expectSameOutcome(missingGenotypeMove, {0.5, 0.7, 0.1}, false, true);
}

// The straightforward d of a move (without a Jacobian or ratio term), from a
// probe chain.
template <class Fixture, class Move>
double probeD(Move move, const std::vector<double>& script) {
  Fixture probe;
  probe.engine = ChainEngine::Straightforward;
  const double before = probe.chain->logLX;
  probe.run(move, script);
  return probe.chain->logLXNew - before;
}

// Population 1 is read by its own individuals only (one of them a migrant
// sampled in 2), mostly homozygous for allele 0; population 2, mostly
// homozygous for allele 1, also by a migrant's offspring sampled in 3.
struct OwnOnly : test::HandChain {
  OwnOnly() : HandChain(3, {2, 3}) {
    for (int k = 0; k < 6; ++k) addNonMigrant(1, 0, 0);
    addNonMigrant(1, 0, 1);
    add(2, 1, 1, 1, 0);
    addNonMigrant(2, 0, 1);
    for (int k = 0; k < 4; ++k) addNonMigrant(2, 1, 1);
    add(3, 2, 2, 1, 1);
    addNonMigrant(3, 2, 2);
    engine = ChainEngine::Tabulated;
    ready();
  }
};

// The same with population 1 nearly fixed for allele 0 at locus 1: a move of
// that allele leaves the other a share below 0.05, which is not rescaled in
// proportion.
struct NearlyFixed : OwnOnly {
  NearlyFixed() {
    chain->pmat[1][1][0] = 0.97;
    chain->pmat[1][1][1] = 0.03;
    ready();
  }
};

TEST(EngineEquivalence, TheAlleleMoveDecidesOnCountsOrFallsBackToTheCells) {
  // Draws: population (0.1: 1, 0.5: 2), locus (0.1: 1, 0.9: 2 of three
  // alleles, with a Jacobian), allele (0.1: allele 0), step (0.999: up by
  // nearly 0.15, 0.001: down), then the acceptance draw when d <= 0.
  struct Case {
    const char* what;
    std::vector<double> script;
    int coarse;
  };
  const std::vector<Case> cases = {
      {"more of the common allele: accepted without a draw", {0.1, 0.9, 0.1, 0.999}, 1},
      {"less of it: rejected on the draw", {0.1, 0.9, 0.1, 0.001, 0.999}, 1},
      {"less of it: accepted on a small draw", {0.1, 0.9, 0.1, 0.001, 1e-9}, 1},
      {"two alleles, rejected", {0.1, 0.1, 0.1, 0.001, 0.999}, 1},
      {"a population with a migrant's offspring, accepted", {0.5, 0.9, 0.5, 0.999}, 1},
      {"a population with a migrant's offspring, rejected", {0.5, 0.9, 0.5, 0.001, 0.999}, 1},
      {"an offspring without the moved allele, accepted", {0.5, 0.9, 0.1, 0.001}, 1},
      {"an offspring without the moved allele, rejected", {0.5, 0.9, 0.1, 0.999, 0.999}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    expectSameOutcome<OwnOnly>(alleleFrequencyMove, c.script, false, false, c.coarse);
  }
  const std::vector<Case> nearlyFixed = {
      {"the nearly fixed allele down, accepted", {0.1, 0.1, 0.1, 0.001}, 1},
      {"the nearly fixed allele a little up, rejected", {0.1, 0.1, 0.1, 0.55, 0.999}, 1},
      {"the rare allele up, accepted", {0.1, 0.1, 0.9, 0.999}, 1},
  };
  for (const Case& c : nearlyFixed) {
    SCOPED_TRACE(c.what);
    expectSameOutcome<NearlyFixed>(alleleFrequencyMove, c.script, false, false, c.coarse);
  }
  for (MoveRules rules : {MoveRules::Corrected, MoveRules::AsFirstPublished}) {
    OwnOnly plain, fast;
    plain.engine = ChainEngine::Straightforward;
    plain.rules = fast.rules = rules;
    const std::vector<double> script = {0.1, 0.9, 0.1, 0.999};
    plain.run(alleleFrequencyMove, script);
    fast.run(alleleFrequencyMove, script);
    EXPECT_TRUE(sameTableBytes(plain.chain->pmat, fast.chain->pmat));
    EXPECT_EQ(plain.chain->logLX, settledLogLX(*fast.chain));
  }
  // A draw at exp(d) itself, or next to it: no interval settles it, and the
  // exact sums decide on the same draw.
  const std::vector<double> down = {0.1, 0.1, 0.1, 0.001};
  std::vector<double> probe = down;
  probe.push_back(0.999);
  const double d = probeD<OwnOnly>(alleleFrequencyMove, probe);  // locus 1: two alleles, no Jacobian
  ASSERT_LT(d, -1);
  const double ratio = std::exp(d);
  for (double u : {ratio, std::nextafter(ratio, 1.0), std::nextafter(ratio, 0.0)}) {
    std::vector<double> script = down;
    script.push_back(u);
    SCOPED_TRACE(u);
    expectSameOutcome<OwnOnly>(alleleFrequencyMove, script, true, false, 0);
  }
  // Heated, the draw at exp(fl(beta d)): the mapped intervals leave it open too.
  for (double beta : {0.5, 0.9}) {
    const double tempered = std::exp(beta * d);
    for (double u : {tempered, std::nextafter(tempered, 1.0), std::nextafter(tempered, 0.0)}) {
      std::vector<double> script = down;
      script.push_back(u);
      SCOPED_TRACE(std::to_string(beta) + " " + std::to_string(u));
      expectSameOutcome<OwnOnly>(alleleFrequencyMove, script, true, false, 0, beta);
    }
  }
}

TEST(EngineEquivalence, ADrawAtTheAcceptanceBoundaryFallsBackAfterTheDraw) {
  // Population 1 at F 0 + 0.05 (a worse fit to heterozygotes): the draw
  // exp(d) passes the strict test exactly; the next double fails it.
  const std::vector<double> inbreeding = {0.1, 0.5 + 0.05 / 0.3};
  const double d = probeD<Ambiguous>(inbreedingMove, {0.1, 0.5 + 0.05 / 0.3, 0.999999});
  ASSERT_LT(d, 0);
  const double ratio = std::exp(d);
  for (double u : {ratio, std::nextafter(ratio, 1.0), std::nextafter(ratio, 0.0)}) {
    std::vector<double> script = inbreeding;
    script.push_back(u);
    SCOPED_TRACE(u);
    expectSameOutcome(inbreedingMove, script, true);
  }
  const double tempered = std::exp(0.4 * d);
  for (double u : {tempered, std::nextafter(tempered, 1.0), std::nextafter(tempered, 0.0)}) {
    std::vector<double> script = inbreeding;
    script.push_back(u);
    SCOPED_TRACE(u);
    expectSameOutcome(inbreedingMove, script, true, false, -1, 0.4);
  }
}

// A fixture with exact sums.
template <class Fixture>
struct WithExactSums : Fixture {
  WithExactSums() {
    this->chain->exactGenotypeSum = true;
    this->ready();
  }
};

// Ambiguous with uneven frequencies of population 2 at locus 2, so that the
// missing genotype's proposals change its cell.
struct UnevenMissing : Ambiguous {
  UnevenMissing() {
    chain->pmat[2][2][0] = 0.5;
    chain->pmat[2][2][1] = 0.3;
    chain->pmat[2][2][2] = 0.2;
    chain->exactGenotypeSum = true;
    ready();
  }
};

// The exact change of the cache rounded once that a move makes when its
// script accepts: the genotype part of its d under exact sums.
template <class Fixture, class Move>
double probeExactChange(Move move, const std::vector<double>& accepting) {
  Fixture probe;
  probe.engine = ChainEngine::Straightforward;
  const Table2<double> before = probe.chain->logLXCache;
  probe.run(move, accepting);
  const double change = exactCacheChange(probe.data->nIndividuals, probe.data->nLoci, probe.chain->logLXCache, before);
  EXPECT_NE(change, 0.0) << "the probe did not accept";
  return change;
}

// The draws of ADrawAtTheAcceptanceBoundaryFallsBackAfterTheDraw and of the
// allele move's, and a missing genotype's, with exact sums: the fallback is
// the exact change of the proposal's cells alone, and decides as the exact
// sums of the whole table do.
TEST(EngineEquivalence, WithExactSumsADrawAtTheBoundaryFallsBackToTheExactChange) {
  const std::vector<double> inbreeding = {0.1, 0.5 + 0.05 / 0.3};
  const std::vector<double> allele = {0.1, 0.1, 0.1, 0.001};  // OwnOnly, locus 1: no Jacobian
  // Individual 5's missing (2, 0) at locus 2 proposed as (1, 2): a
  // heterozygote for a heterozygote, no proposal ratio.
  const std::vector<double> missing = {0.5, 0.5, 0.9};
  auto with = [](std::vector<double> script, double u) {
    script.push_back(u);
    return script;
  };
  const double inbreedingX = probeExactChange<WithExactSums<Ambiguous>>(inbreedingMove, with(inbreeding, 0.0));
  const double alleleX = probeExactChange<WithExactSums<OwnOnly>>(alleleFrequencyMove, with(allele, 0.0));
  const double missingX = probeExactChange<UnevenMissing>(missingGenotypeMove, with(missing, 0.0));
  for (double beta : {1.0, 0.4}) {
    SCOPED_TRACE(beta);
    for (const auto& [what, proposal, x, runs] :
         {std::tuple{"inbreeding", inbreeding, inbreedingX, 0}, std::tuple{"allele", allele, alleleX, 1},
          std::tuple{"missing", missing, missingX, 2}}) {
      SCOPED_TRACE(what);
      const double d = beta * x;  // none of them has a ratio or Jacobian term
      ASSERT_LT(d, 0);
      const double ratio = std::exp(d);
      for (double u : {ratio, std::nextafter(ratio, 1.0), std::nextafter(ratio, 0.0)}) {
        SCOPED_TRACE(u);
        if (runs == 0)
          expectSameOutcome<WithExactSums<Ambiguous>>(inbreedingMove, with(proposal, u), true, false, -1, beta);
        if (runs == 1)
          expectSameOutcome<WithExactSums<OwnOnly>>(alleleFrequencyMove, with(proposal, u), true, false, 0, beta);
        if (runs == 2) expectSameOutcome<UnevenMissing>(missingGenotypeMove, with(proposal, u), true, false, -1, beta);
      }
    }
  }
}

// One locus of two alleles at 0.5, so that F may reach -1, where the
// homozygote's probability is exactly 0: the quotient of the proposed and
// current homozygote values is 0, no normal double, and the coarse interval
// must leave the test to the later stages (here the exact sums, d = -inf).
struct ZeroHomozygote : test::HandChain {
  ZeroHomozygote() : HandChain(2, {2}) {
    addNonMigrant(1, 0, 0);
    addNonMigrant(1, 0, 1);
    addNonMigrant(1, 1, 1);
    addNonMigrant(2, 0, 1);
    windows.deltaF = 1;
    engine = ChainEngine::Tabulated;
    ready();
  }
};

TEST(EngineEquivalence, AHomozygoteOfProbabilityZeroLeavesTheCoarseIntervalUnused) {
  // Population 1 (draw 0.1), step -1 (draw 0): F' = -1, the floor; rejected
  // on the draw.
  expectSameOutcome<ZeroHomozygote>(inbreedingMove, {0.1, 0.0, 0.5}, true);
}

// Population 1 with homozygotes of an allele at 0.002, at F just above the
// floor g = 0.002 / (0.002 - 1). A step of exactly -2^-50 proposes F = g,
// where that homozygote's q q (1 - F) + F q rounds to about -8.5e-22: its
// cells become NaN, d is NaN, and the test draws and rejects. The tabulated
// engine must not decide such a proposal on bounds formed from that value.
struct NearTheFloor : test::HandChain {
  NearTheFloor() : HandChain(2, {2}) {
    chain->pmat[1][1][0] = 0.002;
    chain->pmat[1][1][1] = 0.998;
    chain->Fvalue[1] = 0.002 / (0.002 - 1) + 0x1p-50;
    windows.deltaF = 0.25;
    for (int k = 0; k < 3; ++k) addNonMigrant(1, 0, 0);
    addNonMigrant(1, 0, 1);
    addNonMigrant(1, 1, 1);
    addNonMigrant(2, 0, 1);
    engine = ChainEngine::Tabulated;
    ready();
  }
};

TEST(EngineEquivalence, AProposedHomozygoteThatRoundsBelowZeroIsRejectedAfterADraw) {
  const double floor = 0.002 / (0.002 - 1);
  ASSERT_LT(0.002 * 0.002 * (1 - floor) + floor * 0.002, 0.0);
  // Population 1, step 2 (0.5 - 2^-49) 0.25 - 0.25 = -2^-50, then the draw.
  expectSameOutcome<NearTheFloor>(inbreedingMove, {0.1, 0.5 - 0x1p-49, 0.5}, true);
  NearTheFloor after;
  after.run(inbreedingMove, {0.1, 0.5 - 0x1p-49, 0.5});
  EXPECT_EQ(after.changes.nChangesF, 0);
}

}  // namespace
}  // namespace migrastat
