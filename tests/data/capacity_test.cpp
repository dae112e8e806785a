/*
 * Pins the largest data set the capacity check accepts: 5999 individuals, 19 populations, 34 loci
 * and 40 alleles at a locus. Two tests give capacityExcess hand-built counts, which shows each
 * limit and the order of the checks by themselves. The fixture then generates genotype text that
 * brings one count at a time to its limit and lets the reader do the counting, so numbering and
 * missing codes take part too. No value back means the data fit; otherwise the message names the
 * first excess found.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "data/genotype_reader.h"
#include "data/reader_fixture.h"

namespace migrastat {
namespace {

const std::string kPrefix = "The program exited prematurely because the number of ";

GenotypeFileContents counts(int individuals, int pops, int loci, int allelesEach) {
  GenotypeFileContents c;
  c.nIndividuals = individuals;
  c.nPops = pops;
  c.nLoci = loci;
  // Loci are numbered from 1, so the vector has one slot more than there are loci and slot 0
  // belongs to none; counts(0, 0, 0, 0) still gets that one slot.
  c.nAlleles.assign(static_cast<std::size_t>(loci) + 1, allelesEach);
  return c;
}

TEST(CapacityExcess, ExactlyAtEachCapacityPassesAndOneBeyondFails) {
  EXPECT_EQ(capacityExcess(counts(5999, 19, 34, 40)), std::nullopt);
  EXPECT_EQ(capacityExcess(counts(6000, 19, 34, 40)), kPrefix + "individuals exceeds capacity");
  EXPECT_EQ(capacityExcess(counts(5999, 20, 34, 40)), kPrefix + "populations exceeds capacity");
  EXPECT_EQ(capacityExcess(counts(5999, 19, 35, 40)), kPrefix + "loci exceeds capacity");
  EXPECT_EQ(capacityExcess(counts(5999, 19, 34, 41)), kPrefix + "alleles at locus 1 exceeds capacity");
  EXPECT_EQ(capacityExcess(counts(0, 0, 0, 0)), std::nullopt);
}

TEST(CapacityExcess, TheFirstFailingCheckNamesTheExcess) {
  EXPECT_EQ(capacityExcess(counts(6000, 25, 50, 60)), kPrefix + "individuals exceeds capacity");
  EXPECT_EQ(capacityExcess(counts(10, 25, 50, 60)), kPrefix + "populations exceeds capacity");
  EXPECT_EQ(capacityExcess(counts(10, 5, 50, 60)), kPrefix + "loci exceeds capacity");
  // Only loci 3 and 5 are over 40; the lower number is reported, though 90 is the larger excess.
  auto c = counts(10, 5, 6, 12);
  c.nAlleles[3] = 41;
  c.nAlleles[5] = 90;
  EXPECT_EQ(capacityExcess(c), kPrefix + "alleles at locus 3 exceeds capacity");
}

// The same limits reached through files, where the counts come from the
// reader.
class CapacityOfFiles : public ::testing::Test, protected test::ReaderFixture {
 protected:
  static std::string individuals(int n) {
    std::string text;
    // i % 2 puts everybody in P1 or P0, so the populations stay at two and only the individuals
    // come near their limit.
    for (int i = 1; i <= n; ++i) text += "I" + std::to_string(i) + " P" + std::to_string(i % 2) + " L1 1 2\n";
    return text;
  }
  static std::string populations(int n) {
    std::string text;
    for (int p = 1; p <= n; ++p) text += "I" + std::to_string(p) + " P" + std::to_string(p) + " L1 1 2\n";
    return text;
  }
  static std::string loci(int n) {
    std::string text;
    for (int l = 1; l <= n; ++l) text += "I1 P1 L" + std::to_string(l) + " 1 2\nI2 P2 L" + std::to_string(l) + " 1 2\n";
    return text;
  }
  // Alleles at the locus L3 of a three-locus file, written as the second
  // field only, the first being a missing code.
  static std::string allelesAtThirdLocus(int n) {
    // These lines come first so that L1 and L2 take numbers 1 and 2 and L3 becomes locus 3, the
    // number the message gives.
    std::string text = "I1 P1 L1 1 2\nI1 P1 L2 1 2\n";
    for (int a = 1; a <= n; ++a)
      text += "I" + std::to_string(a) + " P" + std::to_string(a % 2) + " L3 0 A" + std::to_string(a) + "\n";
    return text;
  }
};

TEST_F(CapacityOfFiles, CountsAtAndBeyondEachCapacity) {
  EXPECT_EQ(capacityExcess(read(individuals(5999))), std::nullopt);
  EXPECT_EQ(capacityExcess(read(individuals(6000))), kPrefix + "individuals exceeds capacity");
  EXPECT_EQ(capacityExcess(read(populations(19))), std::nullopt);
  EXPECT_EQ(capacityExcess(read(populations(20))), kPrefix + "populations exceeds capacity");
  EXPECT_EQ(capacityExcess(read(loci(34))), std::nullopt);
  EXPECT_EQ(capacityExcess(read(loci(35))), kPrefix + "loci exceeds capacity");
  EXPECT_EQ(capacityExcess(read(allelesAtThirdLocus(40))), std::nullopt);
  const auto beyond = read(allelesAtThirdLocus(41));
  EXPECT_EQ(beyond.nAlleles[3], 41);
  EXPECT_EQ(capacityExcess(beyond), kPrefix + "alleles at locus 3 exceeds capacity");
}

}  // namespace
}  // namespace migrastat
