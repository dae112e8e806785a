// Statistical validation of the whole program: data simulated with known
// migration rates are analysed by a run of moderate length, and the report
// must recover what the data were drawn from. The data sets are informative
// (well differentiated, 12 to 15 loci), so a correct chain recovers them with
// room to spare; a broken move or likelihood does not.
#include <gtest/gtest.h>

#include <iostream>

#include "simulate/recovery_check.h"
#include "support/scratch_dir.h"

namespace migrastat::simulate {
namespace {

// A correct engine gives, on these data sets and on 19 of 20 other seeds of
// each: coverage 0.75 to 1, mean error 0.004 to 0.016, migrants to source
// 0.71 to 1, everyone to source 0.89 to 0.99. (The twentieth run fell into the
// mode where two populations pass for each other's migrants, with rates near
// 1/3 both ways; another run seed leaves it.)
constexpr double kMinCoverage = 0.75;         // of off-diagonal pairs
constexpr double kMaxMeanAbsError = 0.02;     // posterior mean against the true rate
constexpr double kMinMigrantsToSource = 0.7;  // true migrants (t = 1)
constexpr double kMinAllToSource = 0.85;      // every individual

struct ValidationCase {
  const char* name;
  SimulationRequest request;
  int runSeed;
};

SimulationRequest asymmetricThree() {
  SimulationRequest r;
  r.nPops = 3;
  r.individuals = {80};
  r.nLoci = 12;
  r.alleles = {10};
  r.fst = 0.1;
  r.migrationMatrix = {{0, 0.08, 0.02}, {0.01, 0, 0.03}, {0.05, 0.005, 0}};
  r.seed = 1;
  return r;
}

SimulationRequest symmetricFour() {
  SimulationRequest r;
  r.nPops = 4;
  r.individuals = {60};
  r.nLoci = 15;
  r.alleles = {10};
  r.fst = 0.1;
  r.migrationRate = 0.02;
  r.seed = 5;
  return r;
}

// Unequal samples, inbreeding and missing genotypes: the hardest of the three.
SimulationRequest inbredWithMissingData() {
  SimulationRequest r;
  r.nPops = 4;
  r.individuals = {50, 70, 60, 40};
  r.nLoci = 15;
  r.alleles = {8};
  r.fst = 0.08;
  r.inbreeding = {0.1};
  r.missingFraction = 0.05;
  r.migrationMatrix = {{0, 0.06, 0.01, 0.01}, {0.01, 0, 0.04, 0.01}, {0.01, 0.01, 0, 0.05}, {0.03, 0.005, 0.01, 0}};
  r.seed = 1;
  return r;
}

void PrintTo(const ValidationCase& c, std::ostream* out) { *out << c.name; }

class RecoveryOfKnownMigration : public testing::TestWithParam<ValidationCase> {};

TEST_P(RecoveryOfKnownMigration, IntervalsMeansAndAssignmentsMatchTheTruth) {
  const ValidationCase& c = GetParam();
  test::ScratchDir dir;
  const RecoveryResult r = simulateAndRecover(c.request, c.runSeed, RunLength{}, dir.path("work"));
  std::cout << c.name << ":\n" << r.table;
  EXPECT_GE(r.nCovered, kMinCoverage * r.nPairs);
  EXPECT_LE(r.meanAbsError, kMaxMeanAbsError);
  ASSERT_GE(r.nMigrants, 8);  // enough migrants for the fraction to mean something
  EXPECT_GE(r.nMigrantsToSource, kMinMigrantsToSource * r.nMigrants);
  EXPECT_GE(r.nToSource, kMinAllToSource * r.nIndividuals);
}

INSTANTIATE_TEST_SUITE_P(SimulatedData, RecoveryOfKnownMigration,
                         testing::Values(ValidationCase{"AsymmetricThree", asymmetricThree(), 11},
                                         ValidationCase{"SymmetricFour", symmetricFour(), 15},
                                         ValidationCase{"InbredWithMissingData", inbredWithMissingData(), 11}),
                         [](const testing::TestParamInfo<ValidationCase>& info) { return info.param.name; });

}  // namespace
}  // namespace migrastat::simulate
