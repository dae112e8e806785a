/*
 * Checks simulated data from the settings through to the written files. Tests of the data fill a
 * SimulationRequest, build a SimulationModel from it and pass that to simulateData,
 * LocusByLocusSimulation or simulateFromPrior, then inspect the result or its text. Request lists
 * count from 0, but the model and the data are read from index 1 for populations, individuals and
 * loci; alleles count from 0, and a negative allele marks a missing genotype. Some tests pin exact
 * output for a fixed seed, so a change in the order of random draws breaks them; others compare
 * counts and means with their expected values within a few standard errors.
 */
#include "simulate/simulator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <stdexcept>
#include <utility>
#include <set>
#include <sstream>

#include "data/genotype_reader.h"
#include "support/scratch_dir.h"
#include "simulate/simulation_model.h"

namespace migrastat::simulate {
namespace {

SimulationModel modelOf(const SimulationRequest& request) { return buildSimulationModel(request); }

// The fixed comment becomes the first line of the text, "% a comment", which the pinned file in
// ASmallFileComesOutExactly relies on.
std::string genotypeText(const SimulatedData& data) {
  std::ostringstream out;
  writeGenotypeFile(out, data, {"a comment"});
  return out.str();
}

// The file name is the same for each call, so two truth texts can differ only through the data.
std::string truthText(const SimulatedData& data) {
  std::ostringstream out;
  writeTruthJson(out, data, "x.txt");
  return out.str();
}

// ---- settings -------------------------------------------------------------

struct RefusalCase {
  const char* what;
  // A lambda without captures converts to this plain function pointer; it edits a default request
  // in place.
  void (*change)(SimulationRequest&);
  const char* message;  // a part of the refusal
};

TEST(SimulationModel, RefusesImpossibleSettings) {
  // The cases start from the default of 3 populations. A common rate of 0.17 then enters each
  // population from 2 others, 0.34 in all and just above 1/3. A list of one number applies to each
  // population, so {2000} means 6000 individuals, one past the capacity.
  const RefusalCase cases[] = {
      {"rates into a population above 1/3", [](SimulationRequest& r) { r.migrationRate = 0.17; },
       "the migration rates into population 1 add up to 0.34, more than 1/3"},
      {"a matrix column above 1/3",
       [](SimulationRequest& r) {
         // Rows are sources and columns destinations. Column 3 adds up to 0.2 + 0.14 = 0.34, while
         // the rows add up to only 0.3, 0.24 and 0.2, so a check that summed along rows would miss
         // this case.
         r.migrationMatrix = {{0, 0.1, 0.2}, {0.1, 0, 0.14}, {0.1, 0.1, 0}};
       },
       "the migration rates into population 3 add up to 0.34"},
      {"a negative rate", [](SimulationRequest& r) { r.migrationRate = -0.01; }, "must not be negative"},
      {"a negative matrix entry",
       [](SimulationRequest& r) {
         // Column 1 adds up to -0.1 + 0.1 = 0, so a limit on the sum alone would let this through;
         // the entry itself has to be checked.
         r.migrationMatrix = {{0, 0.1, 0.1}, {-0.1, 0, 0.1}, {0.1, 0.1, 0}};
       },
       "from population 2 into population 1 must be a number of at least 0"},
      {"a matrix of the wrong size",
       [](SimulationRequest& r) {
         r.migrationMatrix = {{0, 0.1}, {0.1, 0}};
       },
       "the migration matrix has 2 rows, not one per population (3)"},
      {"a ragged matrix",
       [](SimulationRequest& r) {
         // The number of rows is right here, so the refusal has to come from the length of a
         // single row.
         r.migrationMatrix = {{0, 0.1, 0.1}, {0.1, 0}, {0.1, 0.1, 0}};
       },
       "row 2 of the migration matrix has 2 columns, not 3"},
      {"20 populations",
       [](SimulationRequest& r) {
         r.nPops = 20;
         // With no migration, the sum of 19 incoming rates cannot be the reason for the refusal.
         r.migrationRate = 0;
       },
       "20 populations exceed the capacity of 19"},
      {"one population", [](SimulationRequest& r) { r.nPops = 1; }, "at least 2 populations"},
      {"6000 individuals", [](SimulationRequest& r) { r.individuals = {2000}; },
       "6000 individuals in all exceed the capacity of 5999"},
      {"an empty population",
       [](SimulationRequest& r) {
         // Messages count populations from 1, so the zero at list index 1 is reported as
         // population 2.
         r.individuals = {5, 0, 5};
       },
       "population 2 needs at least 1 individual"},
      {"a list of the wrong length",
       [](SimulationRequest& r) {
         r.individuals = {5, 5};
       },
       "--individuals needs one number or one per population (3), got 2"},
      {"35 loci", [](SimulationRequest& r) { r.nLoci = 35; }, "35 loci exceed the capacity of 34"},
      {"no locus", [](SimulationRequest& r) { r.nLoci = 0; }, "at least 1 locus"},
      {"41 alleles at one locus",
       [](SimulationRequest& r) {
         // Three loci make the list of three allele counts fit, which leaves the 41 as the only
         // thing to refuse.
         r.nLoci = 3;
         r.alleles = {8, 41, 8};
       },
       "41 alleles at locus 2 exceed the capacity of 40"},
      {"negative inbreeding",
       [](SimulationRequest& r) {
         r.inbreeding = {0, -0.1, 0};
       },
       "inbreeding of population 2 must be at least 0 and below 1"},
      {"inbreeding of 1", [](SimulationRequest& r) { r.inbreeding = {1}; }, "below 1"},
      {"fst of 0", [](SimulationRequest& r) { r.fst = 0; }, "--fst must lie strictly between 0 and 1"},
      {"fst of 1", [](SimulationRequest& r) { r.fst = 1; }, "--fst must lie strictly between 0 and 1"},
      {"everything missing", [](SimulationRequest& r) { r.missingFraction = 1; }, "--missing must be"},
  };
  for (const RefusalCase& c : cases) {
    // A fresh request per case keeps the changes from adding up.
    SimulationRequest request;
    c.change(request);
    try {
      buildSimulationModel(request);
      // This failure is not fatal, so the remaining cases still run and one pass reports all the
      // wrong ones.
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const SimulationFailure& failure) {
      const std::string message = failure.what();
      // Only a part of the message is compared, which leaves room to reword the rest of it.
      EXPECT_NE(message.find(c.message), std::string::npos) << c.what << ": got \"" << message << "\"";
    }
  }
}

// Past the capacities only on request; every other setting is checked as before.
TEST(SimulationModel, BeyondCapacityLiftsTheFourCapacitiesAndNothingElse) {
  const std::pair<const char*, void (*)(SimulationRequest&)> capacities[] = {
      {"20 populations",
       [](SimulationRequest& r) {
         r.nPops = 20;
         r.migrationRate = 0;
       }},
      {"6000 individuals", [](SimulationRequest& r) { r.individuals = {2000}; }},
      {"10000 loci",
       [](SimulationRequest& r) {
         r.nLoci = 10000;
         r.alleles = {2};
       }},
      {"41 alleles", [](SimulationRequest& r) { r.alleles = {41}; }},
  };
  for (const auto& [what, change] : capacities) {
    SimulationRequest r;
    change(r);
    // The same request is refused first and accepted once the flag is set, which shows that the
    // capacity was its only obstacle.
    EXPECT_THROW(buildSimulationModel(r), SimulationFailure) << what;
    r.beyondCapacity = true;
    EXPECT_NO_THROW(buildSimulationModel(r)) << what;
  }
  SimulationRequest r;
  r.beyondCapacity = true;
  r.nPops = 2;
  // Each size fits a signed 32-bit integer (at most 2147483647) but their sum does not, so the
  // total has to be added up in a wider type for the message to show 4000000000.
  r.individuals = {2000000000, 2000000000};
  r.migrationRate = 0;
  try {
    buildSimulationModel(r);
    ADD_FAILURE() << "accepted";
  } catch (const SimulationFailure& failure) {
    EXPECT_NE(std::string(failure.what()).find("4000000000 individuals in all are more than a 32-bit count holds"),
              std::string::npos)
        << failure.what();
  }
  // beyondCapacity is still set, and 5 individuals in each of 2 populations are fine, so what is
  // left to refuse is the model without a locus.
  r.individuals = {5};
  r.nLoci = 0;
  EXPECT_THROW(buildSimulationModel(r), SimulationFailure);
}

TEST(SimulationModel, AcceptsSettingsExactlyAtTheLimits) {
  SimulationRequest r;
  r.nPops = 19;
  r.individuals.assign(19, 315);
  // The other 18 populations hold 18 * 315 = 5670 individuals, and 329 more reach the capacity
  // exactly.
  r.individuals[0] = 329;  // 5999
  r.nLoci = 34;
  r.alleles = {40};
  r.migrationRate = 1.0 / 3.0 / 18;  // each column at 1/3
  const SimulationModel built = buildSimulationModel(r);
  // The diagonal is what the 18 incoming rates leave over, 1 - 1/3. Each rate is rounded, so their
  // sum may land a hair off 1/3; hence the tolerance.
  EXPECT_NEAR(built.migmat[1][1], 2.0 / 3.0, 1e-12);
}

TEST(SimulationModel, TheDiagonalFollowsFromTheColumn) {
  SimulationRequest r;
  // The values 7 and -1 on the diagonal would be refused anywhere else, so building the model also
  // shows that the checks skip the diagonal.
  r.migrationMatrix = {{0.5, 0.02, 0.1}, {0.01, 7, 0}, {0.03, 0.04, -1}};  // diagonal ignored
  const SimulationModel m = modelOf(r);
  // The stay rate is 1 minus the other entries of its column: 0.01 + 0.03 = 0.04 for population 1,
  // 0.02 + 0.04 = 0.06 for population 2 and 0.1 + 0 for population 3. The last two checks would
  // fail if rows and columns were swapped.
  EXPECT_DOUBLE_EQ(m.migmat[1][1], 1 - 0.04);
  EXPECT_DOUBLE_EQ(m.migmat[2][2], 1 - 0.06);
  EXPECT_DOUBLE_EQ(m.migmat[3][3], 1 - 0.1);
  EXPECT_DOUBLE_EQ(m.migmat[2][1], 0.01);
  EXPECT_DOUBLE_EQ(m.migmat[1][3], 0.1);
}

TEST(MigrationMatrixFile, ReadsRowsOfNumbersAndSkipsComments) {
  test::ScratchDir dir;
  const std::string path = dir.path("m.txt");
  // The temporary stream closes at the end of the statement, so the text is on disk before it is
  // read. The text mixes both comment signs, an empty line, a comma, a tab, a carriage return and
  // an exponent.
  std::ofstream(path) << "% from (rows) into (columns)\n# another comment\n\n0 0.02, 0.01\r\n"
                         "0.03\t0 0.01\n0.001 1e-2 0\n";
  const std::vector<std::vector<double>> expected = {{0, 0.02, 0.01}, {0.03, 0, 0.01}, {0.001, 0.01, 0}};
  EXPECT_EQ(readMigrationMatrixFile(path), expected);

  // Returns the message of the refusal, or "accepted" if there was none, so that a missing
  // exception shows up as a plain mismatch in the checks below.
  auto refusal = [](const std::string& file) -> std::string {
    try {
      readMigrationMatrixFile(file);
    } catch (const SimulationFailure& failure) {
      return failure.what();
    }
    return "accepted";
  };
  // Opening the path again truncates the file, so nothing of the valid matrix remains.
  std::ofstream(path) << "0 0.02\n0.03 x\n";
  EXPECT_EQ(refusal(path), "line 2 of " + path + ": 'x' is not a number");
  std::ofstream(path) << "% nothing\n";
  EXPECT_NE(refusal(path).find("holds no rows"), std::string::npos);
  EXPECT_NE(refusal(dir.path("absent.txt")).find("cannot open"), std::string::npos);
}

// ---- the data -------------------------------------------------------------

TEST(Simulator, SameSeedGivesTheSameFilesAndAnotherSeedOtherFiles) {
  SimulationRequest r;
  // Inbreeding and missing genotypes are switched on so that the comparison covers their draws as
  // well.
  r.inbreeding = {0.1};
  r.missingFraction = 0.05;
  r.seed = 42;
  const SimulatedData a = simulateData(modelOf(r)), b = simulateData(modelOf(r));
  EXPECT_EQ(genotypeText(a), genotypeText(b));
  EXPECT_EQ(truthText(a), truthText(b));
  r.seed = 43;
  EXPECT_NE(genotypeText(simulateData(modelOf(r))), genotypeText(a));
}

// Pins a whole small file: the variates and the file layout must come out the
// same with any compiler and standard library.
TEST(Simulator, ASmallFileComesOutExactly) {
  // Sizes and allele counts differ between populations and loci, so an index mixed up between them
  // would change the text. In the expected lines "0 0" is a missing genotype, and "106 104" beside
  // "104 106" shows that the two alleles are written as drawn, not sorted.
  SimulationRequest r;
  r.nPops = 2;
  r.individuals = {3, 2};
  r.nLoci = 3;
  r.alleles = {2, 5, 12};
  r.migrationRate = 0.3;
  r.inbreeding = {0.2, 0};
  r.fst = 0.3;
  r.missingFraction = 0.2;
  r.seed = 7;
  EXPECT_EQ(genotypeText(simulateData(modelOf(r))),
            "% a comment\n"
            "% individual population locus allele1 allele2\n"
            "Pop1_001 Pop1 Loc1 0 0\n"
            "Pop1_001 Pop1 Loc2 104 106\n"
            "Pop1_001 Pop1 Loc3 110 110\n"
            "Pop1_002 Pop1 Loc1 0 0\n"
            "Pop1_002 Pop1 Loc2 106 104\n"
            "Pop1_002 Pop1 Loc3 116 110\n"
            "Pop1_003 Pop1 Loc1 102 102\n"
            "Pop1_003 Pop1 Loc2 104 108\n"
            "Pop1_003 Pop1 Loc3 0 0\n"
            "Pop2_001 Pop2 Loc1 102 102\n"
            "Pop2_001 Pop2 Loc2 104 106\n"
            "Pop2_001 Pop2 Loc3 110 110\n"
            "Pop2_002 Pop2 Loc1 102 102\n"
            "Pop2_002 Pop2 Loc2 104 104\n"
            "Pop2_002 Pop2 Loc3 110 122\n");
}

TEST(LocusByLocus, DrawsTheFrequenciesAndSamplesOfSimulateData) {
  SimulationRequest r;
  r.nPops = 3;
  r.individuals = {4, 6, 5};
  r.nLoci = 5;
  r.alleles = {2, 3, 2, 4, 2};
  r.seed = 11;
  const SimulationModel model = modelOf(r);
  const SimulatedData whole = simulateData(model);
  LocusByLocusSimulation simulation(model);
  const SimulatedData& byLocus = simulation.data();
  // The frequencies are compared exactly, not within a tolerance: for one seed, both ways of
  // drawing must arrive at the very same numbers.
  EXPECT_EQ(byLocus.ancestralFrequencies, whole.ancestralFrequencies);
  EXPECT_EQ(byLocus.frequencies, whole.frequencies);
  ASSERT_EQ(byLocus.individuals.size(), whole.individuals.size());
  for (std::size_t i = 1; i < whole.individuals.size(); ++i) {
    EXPECT_EQ(byLocus.individuals[i].label, whole.individuals[i].label);
    EXPECT_EQ(byLocus.individuals[i].sampledPop, whole.individuals[i].sampledPop);
    // Genotypes stay out of data(); each locus is handed out by nextLocus() instead.
    EXPECT_TRUE(byLocus.individuals[i].genotype.empty());
  }
  for (int l = 1; l <= 5; ++l) simulation.nextLocus();
  // The five loci are used up, so asking for a sixth is an error of the caller and not an empty
  // result.
  EXPECT_THROW(simulation.nextLocus(), std::logic_error);
}

TEST(LocusByLocus, AllelesGetDistinctBaseStrings) {
  // Strings are ordered by length, then alphabetically over A, C, G, T. Lengths 1, 2 and 3 offer
  // 4, 16 and 64 strings, so two letters start at 4, three at 4 + 16 = 20 and four at 20 + 64 =
  // 84. Allele 5 is the second string of two letters, AC.
  const std::pair<int, const char*> cases[] = {{0, "A"},   {1, "C"},    {3, "T"},    {4, "AA"},   {5, "AC"},
                                               {19, "TT"}, {20, "AAA"}, {83, "TTT"}, {84, "AAAA"}};
  for (const auto& [a, text] : cases) EXPECT_EQ(vcfAlleleText(a), text) << a;
}

// Pins a small VCF and its map: the record layout, multiallelic and
// monomorphic sites, missing calls.
TEST(LocusByLocus, ASmallVcfComesOutExactly) {
  SimulationRequest r;
  r.nPops = 2;
  r.individuals = {2, 1};
  r.nLoci = 3;
  // One locus with two alleles, one with a single allele, whose ALT is ".", and one with five,
  // whose fourth alternative is AA. ALT lists the alleles of the model and not just those drawn: G
  // and T stand at Loc3 though no sample carries them.
  r.alleles = {2, 1, 5};
  r.migrationRate = 0.3;
  r.fst = 0.3;
  r.missingFraction = 0.2;
  r.seed = 5;
  LocusByLocusSimulation simulation(modelOf(r));
  std::ostringstream vcf, map;
  writeVcf(vcf, simulation, {"a comment"});
  // The map takes its samples from the same simulation as the VCF, so labels and order agree
  // between the two files.
  writePopulationMap(map, simulation.data(), "x.vcf");
  EXPECT_EQ(vcf.str(),
            "##fileformat=VCFv4.2\n"
            "##source=migrastat-cli simulate\n"
            "##simulation=a comment\n"
            "##contig=<ID=1,length=3>\n"
            "##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n"
            "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\tPop1_001\tPop1_002\tPop2_001\n"
            "1\t1\tLoc1\tA\tC\t.\t.\t.\tGT\t./.\t1/1\t0/1\n"
            "1\t2\tLoc2\tA\t.\t.\t.\t.\tGT\t0/0\t0/0\t0/0\n"
            "1\t3\tLoc3\tA\tC,G,T,AA\t.\t.\t.\tGT\t0/4\t0/1\t0/0\n");
  EXPECT_EQ(map.str(), "# the population of each sample of x.vcf\nPop1_001\tPop1\nPop1_002\tPop1\nPop2_001\tPop2\n");
}

TEST(Simulator, WrittenFileReadsBackWithTheCountsAskedFor) {
  test::ScratchDir dir;
  SimulationRequest r;
  r.nPops = 4;
  r.individuals = {30, 20, 25, 15};
  r.nLoci = 7;
  r.alleles = {2, 3, 4, 5, 6, 3, 2};
  r.missingFraction = 0.1;
  r.seed = 3;
  const SimulatedData data = simulateData(modelOf(r));
  const std::string path = dir.path("sim.txt");
  {
    // The inner scope closes the stream, which flushes the file before it is read back.
    std::ofstream out(path);
    // The second comment is 400 characters long, to check that the reader copes with a long
    // comment line.
    writeGenotypeFile(out, data, {"comment one", std::string(400, 'x')});
  }
  const GenotypeFileContents read = readGenotypeText(test::ScratchDir::readFile(path));
  EXPECT_EQ(read.nIndividuals, 90);
  EXPECT_EQ(read.nPops, 4);
  EXPECT_EQ(read.nLoci, 7);
  // An allele too rare to be drawn is not in the file; every other one is.
  for (int l = 1; l <= 7; ++l) {
    // The expected allele count comes from the genotypes actually drawn, since the request gives
    // only an upper bound.
    std::set<int> seen;
    for (int i = 1; i <= 90; ++i)
      for (int allele : data.individuals[i].genotype[l])
        if (allele >= 0) seen.insert(allele);
    EXPECT_EQ(read.nAlleles[l], static_cast<int>(seen.size())) << "locus " << l;
    EXPECT_LE(read.nAlleles[l], r.alleles[l - 1]) << "locus " << l;
  }
  int missing = 0;
  for (int i = 1; i <= 90; ++i) {
    const SimulatedIndividual& ind = data.individuals[i];
    EXPECT_EQ(*read.labels.individualLabels.labelAt(i), ind.label);
    EXPECT_EQ(read.populationOf[i], ind.sampledPop);
    for (int l = 1; l <= 7; ++l) {
      // A genotype is missing as a whole, so its first slot is enough to tell.
      const bool isMissing = ind.genotype[l][0] < 0;
      missing += isMissing;
      EXPECT_EQ(read.missing[read.cell(i, l)], isMissing);
      if (isMissing) continue;
      // Alleles are compared by label, because the reader's numbering need not match the
      // simulator's when some alleles were not drawn. labelAt counts from 1 and allele() from 0,
      // hence the + 1.
      for (int slot = 0; slot < 2; ++slot)
        EXPECT_EQ(*read.labels.alleleLabels[l].labelAt(read.allele(i, l, slot) + 1),
                  alleleLabel(ind.genotype[l][slot]));
    }
  }
  EXPECT_EQ(read.missingCount(), missing);
  // Without a single missing genotype, the comparisons above would prove nothing about how they
  // are written and read.
  EXPECT_GT(missing, 0);
}

// The laws below hold for both draw orders: the whole data set at once
// (simulateData) and locus by locus (LocusByLocusSimulation, its loci
// gathered back into the individuals here).
class BothDrawOrders : public ::testing::TestWithParam<bool> {
 protected:
  // The test parameter picks the order: false draws the data set at once, true goes locus by locus
  // and puts the genotypes back, so the tests can treat both results alike.
  static SimulatedData draw(const SimulationModel& model) {
    if (!GetParam()) return simulateData(model);
    LocusByLocusSimulation simulation(model);
    SimulatedData data = simulation.data();
    // The copied individuals have no genotypes yet; the extra slot makes room for loci counted
    // from 1.
    for (SimulatedIndividual& ind : data.individuals) ind.genotype.resize(static_cast<std::size_t>(model.nLoci) + 1);
    for (int l = 1; l <= model.nLoci; ++l) {
      const std::vector<std::array<int, 2>>& locus = simulation.nextLocus();
      // The locus vector has an entry at index 0 too, so it lines up with the individuals index by
      // index.
      EXPECT_EQ(locus.size(), data.individuals.size());
      for (std::size_t i = 1; i < data.individuals.size(); ++i) data.individuals[i].genotype[l] = locus[i];
    }
    return data;
  }
};
INSTANTIATE_TEST_SUITE_P(Simulator, BothDrawOrders, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "LocusByLocus" : "Whole";
                         });

// On a large sample the ancestry classes of every sampled population follow
// the matrix: non-migrant 1 - 3 * (rates in), migrant m, migrant's offspring 2m.
TEST_P(BothDrawOrders, AncestryClassesFollowTheMigrationMatrix) {
  SimulationRequest r;
  r.nPops = 3;
  // The sizes add up to 5999, the most that is accepted without beyondCapacity.
  r.individuals = {1999, 2000, 2000};
  r.nLoci = 1;
  r.alleles = {2};
  r.migrationMatrix = {{0, 0.1, 0.02}, {0.05, 0, 0.2}, {0.005, 0.03, 0}};
  r.seed = 19;
  const SimulationModel model = modelOf(r);
  const SimulatedData data = draw(model);
  std::map<std::tuple<int, int, int>, int> counts;  // (sampled, source, time)
  for (std::size_t i = 1; i < data.individuals.size(); ++i) {
    const SimulatedIndividual& ind = data.individuals[i];
    // Time 0 must go with the individual's own population, and times 1 and 2 with a different one.
    ASSERT_TRUE(ind.migrantTime == 0 ? ind.sourcePop == ind.sampledPop : ind.sourcePop != ind.sampledPop);
    ++counts[{ind.sampledPop, ind.sourcePop, ind.migrantTime}];
  }
  for (int j = 1; j <= 3; ++j) {
    const int n = model.nIndividuals[j];
    double intoJ = 0;
    for (int i = 1; i <= 3; ++i)
      if (i != j) intoJ += model.migmat[i][j];
    for (int i = 1; i <= 3; ++i)
      for (int t = 0; t <= 2; ++t) {
        // Skips the pairs that cannot occur: an own source with a migrant time, or a foreign
        // source with time 0. That leaves 5 classes per sampled population.
        if ((i == j) != (t == 0)) continue;
        // The classes of a population add up to 1. For population 3, with 0.02 and 0.2 coming in,
        // they are 1 - 3 * 0.22 = 0.34 for non-migrants, 0.22 for migrants and 0.44 for their
        // offspring.
        const double p = t == 0 ? 1 - 3 * intoJ : t * model.migmat[i][j];
        // A class that was not drawn has no entry, and operator[] then gives 0, which is the right
        // count.
        const int observed = counts[{j, i, t}];
        EXPECT_NEAR(observed, n * p, 4.5 * std::sqrt(n * p * (1 - p)))
            << "sampled in " << j << ", from " << i << " at time " << t;
      }
  }
}

// Homozygosity of each ancestry class as the genotype likelihood gives it:
// own population with inbreeding F p + (1 - F) p^2 for t = 0 and t = 1, one
// allele from each population, p_M p_S, for t = 2.
TEST_P(BothDrawOrders, GenotypesFollowTheGenotypeLikelihood) {
  SimulationRequest r;
  r.nPops = 2;
  r.individuals = {2500, 2500};
  r.nLoci = 6;
  r.alleles = {3};
  r.migrationRate = 0.1;
  // The two values lie far apart, so using the sampled population's inbreeding for a migrant
  // instead of the source's would shift the homozygosity clearly.
  r.inbreeding = {0.4, 0.05};
  r.fst = 0.3;
  r.seed = 23;
  const SimulationModel model = modelOf(r);
  const SimulatedData data = draw(model);
  double expected[3] = {}, variance[3] = {};
  int observed[3] = {};
  for (std::size_t i = 1; i < data.individuals.size(); ++i) {
    const SimulatedIndividual& ind = data.individuals[i];
    const int M = ind.sourcePop, S = ind.sampledPop, t = ind.migrantTime;
    for (int l = 1; l <= model.nLoci; ++l) {
      const std::vector<double>& pM = data.frequencies[M][l];
      const std::vector<double>& pS = data.frequencies[S][l];
      double hom = 0;
      // Sums the chance of two equal alleles over all alleles. With frequencies 0.5, 0.3, 0.2 and
      // F = 0.4, the squares add up to 0.38 and the result is 0.4 + 0.6 * 0.38 = 0.628. F is the
      // source population's, for migrants too.
      for (std::size_t a = 0; a < pM.size(); ++a)
        hom += t == 2 ? pM[a] * pS[a] : model.Fvalue[M] * pM[a] + (1 - model.Fvalue[M]) * pM[a] * pM[a];
      expected[t] += hom;
      // Each genotype is a yes-or-no draw with its own probability, so the variances hom * (1 -
      // hom) add up across genotypes.
      variance[t] += hom * (1 - hom);
      observed[t] += ind.genotype[l][0] == ind.genotype[l][1];
    }
  }
  for (int t = 0; t <= 2; ++t) {
    // Makes sure that each class has enough genotypes for the normal bound below. At a rate of
    // 0.1, about 500 of the 5000 individuals are migrants, which gives some 3000 genotypes for
    // time 1.
    ASSERT_GT(variance[t], 100) << "time " << t;
    EXPECT_NEAR(observed[t], expected[t], 4.5 * std::sqrt(variance[t])) << "time " << t;
  }
}

TEST_P(BothDrawOrders, MissingGenotypesComeAtTheAskedFraction) {
  SimulationRequest r;
  r.individuals = {1000};
  r.missingFraction = 0.15;
  const SimulatedData data = draw(modelOf(r));
  int missing = 0, total = 0;
  for (std::size_t i = 1; i < data.individuals.size(); ++i)
    for (int l = 1; l <= r.nLoci; ++l) {
      // Counts genotypes, not alleles: the two slots go missing together, so they make one draw of
      // the binomial behind the bound below.
      ++total;
      missing += data.individuals[i].genotype[l][0] < 0;
    }
  EXPECT_NEAR(missing, 0.15 * total, 4.5 * std::sqrt(0.15 * 0.85 * total));
}

TEST(Simulator, TruthFileHoldsTheMatrixAndEveryIndividualsAncestry) {
  SimulationRequest r;
  r.nPops = 2;
  r.individuals = {3};
  // These rates and the diagonals 1 - 0.125 and 1 - 0.25 are exact in binary, so the expected text
  // does not depend on rounding.
  r.migrationMatrix = {{0, 0.25}, {0.125, 0}};
  const SimulatedData data = simulateData(modelOf(r));
  const std::string json = truthText(data);
  EXPECT_NE(json.find("  \"migrationMatrix\": [\n    [0.875, 0.25],\n    [0.125, 0.75]\n  ],\n"), std::string::npos)
      << json;
  for (std::size_t i = 1; i < data.individuals.size(); ++i) {
    const SimulatedIndividual& ind = data.individuals[i];
    const std::string entry = "{\"label\": \"" + ind.label + "\", \"sampledPop\": \"" +
                              populationLabel(ind.sampledPop) + "\", \"sourcePop\": \"" +
                              populationLabel(ind.sourcePop) +
                              "\", \"migrantTime\": " + std::to_string(ind.migrantTime) + "}";
    EXPECT_NE(json.find(entry), std::string::npos) << entry;
  }
  EXPECT_EQ(json.back(), '\n');
}

// The prior's moments over many draws, each checked against its exact value
// within 4.5 standard errors.
TEST(PriorDraw, ParametersFollowThePriorTheChainTargets) {
  SimulationRequest r;
  r.nPops = 4;
  r.individuals = {20};
  r.nLoci = 3;
  r.alleles = {2, 4, 6};
  // Index 0 is a filler, as loci count from 1 here, unlike in the request.
  const std::vector<int> alleles = {0, 2, 4, 6};
  // P(F < 0) of the prior: 0.0206 for loci of 2, 4 and 6 alleles.
  double below = 0;
  // Midpoint rule over F from -0.5 to 0 in 100000 steps. Starting below the floor of -0.2 does no
  // harm, since the weight is 0 there.
  for (int s = 0; s < 100000; ++s) below += inbreedingPriorWeight(-0.5 * (s + 0.5) / 100000, alleles) * 0.5 / 100000;
  // For F from 0 to 1 the weight is 1 and its integral is 1, so the total to divide by is below +
  // 1.
  const double negativeF = below / (below + 1);
  EXPECT_NEAR(negativeF, 0.0206, 0.00005);
  // The locus with the most alleles sets the floor. At F = -0.2 each frequency must be at least
  // 0.2 / 1.2 = 1/6, and six alleles just fit; a lower F would push their sum above 1.
  EXPECT_EQ(inbreedingFloor(alleles), -0.2);
  EXPECT_EQ(inbreedingPriorWeight(-0.21, alleles), 0);
  EXPECT_EQ(inbreedingPriorWeight(0.5, alleles), 1);

  const int draws = 3000;
  double stay = 0, stay2 = 0, migrate = 0, firstShare = 0, negatives = 0, nonMigrants = 0, individuals = 0;
  for (int d = 0; d < draws; ++d) {
    // A seed of its own for each draw makes the data sets differ while the whole test stays
    // repeatable.
    r.seed = static_cast<std::uint64_t>(d);
    const SimulatedData data = simulateFromPrior(modelOf(r));
    ASSERT_TRUE(data.fromPrior);
    for (int j = 1; j <= 4; ++j) {
      stay += data.model.migmat[j][j];
      // The squares are kept to get the variance later as the mean square minus the squared mean.
      stay2 += data.model.migmat[j][j] * data.model.migmat[j][j];
      double column = 0;
      for (int i = 1; i <= 4; ++i) {
        column += data.model.migmat[i][j];
        if (i != j) migrate += data.model.migmat[i][j];
      }
      ASSERT_NEAR(column, 1, 1e-12);
      const double F = data.model.Fvalue[j];
      negatives += F < 0;
      // A homozygote has probability p * (p + F * (1 - p)), which for negative F is at least 0
      // only if p >= -F / (1 - F). For F = -0.1 that is 0.1 / 1.1, about 0.091.
      const double floorOfP = F < 0 ? -F / (1 - F) : 0;
      for (int l = 1; l <= 3; ++l) {
        double sum = 0;
        for (double p : data.frequencies[j][l]) {
          ASSERT_GE(p, floorOfP * (1 - 1e-12));
          ASSERT_GE(p * (p + F * (1 - p)), -1e-15);  // every homozygote probability
          sum += p;
        }
        ASSERT_NEAR(sum, 1, 1e-12);
      }
      // Takes one of the six alleles at locus 3; as no allele is preferred, its mean frequency
      // should be 1/6.
      firstShare += data.frequencies[j][3][0];
    }
    for (std::size_t i = 1; i < data.individuals.size(); ++i, ++individuals)
      nonMigrants += data.individuals[i].migrantTime == 0;
  }
  // Counts one value per population and draw, 12000 in all. Each column also has three rates from
  // outside, which is why the migration sum is divided by 3 * n.
  const double n = 4.0 * draws;
  // m_jj uniform on [2/3, 1]: mean 5/6, variance 1/108.
  EXPECT_NEAR(stay / n, 5.0 / 6.0, 4.5 * std::sqrt(1.0 / 108 / n));
  EXPECT_NEAR(stay2 / n - (stay / n) * (stay / n), 1.0 / 108, 0.0008);
  // One rate (1 - m_jj) B: mean 1 / (6 (P - 1)).
  EXPECT_NEAR(migrate / (3 * n), 1.0 / 18, 0.002);
  EXPECT_NEAR(negatives / n, negativeF, 4.5 * std::sqrt(negativeF * (1 - negativeF) / n));
  EXPECT_NEAR(firstShare / n, 1.0 / 6, 0.005);
  // Non-migrant with probability 3 m_jj - 2, 1/2 on average.
  EXPECT_NEAR(nonMigrants / individuals, 0.5, 0.01);
}

TEST(PriorDraw, DrawsWithAnUnobservedAlleleAreDrawnAgainAndTheTruthSaysSo) {
  SimulationRequest r;
  r.nPops = 2;
  // Eight individuals carry at most 16 allele copies per locus, fewer with missing genotypes, so a
  // draw that lacks one of the 6 alleles is likely and the redraw count can be expected to exceed
  // 0.
  r.individuals = {4};
  r.nLoci = 2;
  r.alleles = {6};
  r.missingFraction = 0.2;
  r.seed = 3;
  const SimulatedData data = simulateFromPrior(modelOf(r));
  EXPECT_GT(data.redraws, 0);
  for (int l = 1; l <= 2; ++l) {
    std::set<int> seen;
    for (std::size_t i = 1; i < data.individuals.size(); ++i)
      for (int a : data.individuals[i].genotype[l])
        if (a >= 0) seen.insert(a);
    // The accepted data set must show all six alleles at both loci.
    EXPECT_EQ(seen.size(), 6u);
  }
  const std::string json = truthText(data);
  EXPECT_NE(json.find("\"drawnFrom\": \"prior\",\n  \"redraws\": " + std::to_string(data.redraws) + ",\n"),
            std::string::npos);
  // Data drawn from the prior do not use these two settings of the ordinary simulation, so the
  // truth file must not mention them.
  EXPECT_EQ(json.find("fst"), std::string::npos);
  EXPECT_EQ(json.find("ancestralFrequencies"), std::string::npos);
  // Too many alleles for one individual: refused, not an endless loop.
  r.individuals = {1};
  // Two populations of one individual hold at most 4 allele copies per locus, so 40 alleles can
  // never all be seen, however often the draw is repeated.
  r.alleles = {40};
  EXPECT_THROW(simulateFromPrior(modelOf(r)), SimulationFailure);
}

}  // namespace
}  // namespace migrastat::simulate
