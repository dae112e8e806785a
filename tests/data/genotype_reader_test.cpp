#include "data/genotype_reader.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "data/reader_fixture.h"

namespace migrastat {
namespace {

using test::isMissing;
using test::pairText;
using test::wasRead;
using Lines = std::vector<std::string>;

class GenotypeReader : public ::testing::Test, protected test::ReaderFixture {};

// A data line padded with blanks to exactly 255 characters.
std::string padded(const std::string& line) { return line + std::string(255 - line.size(), ' '); }

TEST_F(GenotypeReader, FileOfCommentsAndEmptyLinesHoldsNothing) {
  const auto c = read("% a comment\n\n%\n%A1 P1 L1 1 2\n\n");
  EXPECT_EQ(c.nIndividuals, 0);
  EXPECT_EQ(c.nPops, 0);
  EXPECT_EQ(c.nLoci, 0);
  EXPECT_EQ(readerLogLines(c),
            (Lines{"", "Analyses of data for 0 individuals and 0 loci.", "There are 0 populations."}));
  EXPECT_EQ(read("").nIndividuals, 0);
}

TEST_F(GenotypeReader, PercentMakesACommentOnlyAsTheVeryFirstCharacter) {
  const auto c = read("%A9 P9 L9 1 1\n % A1 P1 L1 104\n");
  ASSERT_EQ(c.nIndividuals, 1);
  EXPECT_EQ(*c.labels.individualLabels.labelAt(1), "%");
  EXPECT_EQ(*c.labels.populationLabels.labelAt(1), "A1");
  EXPECT_EQ(*c.labels.locusLabels.labelAt(1), "P1");
  EXPECT_EQ(pairText(c, "%", "P1"), "L1/104");
}

TEST_F(GenotypeReader, FieldsAreSeparatedByRunsOfBlanksAndTabsAndExtraFieldsIgnored) {
  const auto c = read(" \t A1 \t P1\tL1   104\t104 extra 0 more\n");
  ASSERT_EQ(c.nIndividuals, 1);
  EXPECT_EQ(*c.labels.individualLabels.labelAt(1), "A1");
  EXPECT_EQ(*c.labels.populationLabels.labelAt(1), "P1");
  EXPECT_EQ(c.nAlleles[1], 1);
  EXPECT_EQ(c.allele(1, 1, 0), 0);
  EXPECT_EQ(c.allele(1, 1, 1), 0);
  EXPECT_FALSE(isMissing(c, "A1", "L1"));
}

TEST_F(GenotypeReader, MissingCodesAndHalfMissingGenotypes) {
  const auto c = read(
      "A1 P1 L1 0 0\n"
      "A2 P1 L1 00 104\n"
      "A3 P1 L1 106 000\n"
      "A4 P1 L1 0000 -9\n"
      "A5 P1 L1 000 00\n");
  // 104 and 106 still count at L1 though their genotypes are missing;
  // 0000 and -9 are ordinary labels.
  EXPECT_EQ(c.nAlleles[1], 4);
  EXPECT_TRUE(isMissing(c, "A1", "L1"));
  EXPECT_TRUE(isMissing(c, "A2", "L1"));
  EXPECT_TRUE(isMissing(c, "A3", "L1"));
  EXPECT_FALSE(isMissing(c, "A4", "L1"));
  EXPECT_TRUE(isMissing(c, "A5", "L1"));
  EXPECT_EQ(pairText(c, "A1", "L1"), "0/0");
  EXPECT_EQ(pairText(c, "A2", "L1"), "00/104");
  EXPECT_EQ(pairText(c, "A3", "L1"), "106/000");
  EXPECT_EQ(pairText(c, "A4", "L1"), "0000/-9");
  EXPECT_EQ(pairText(c, "A5", "L1"), "000/00");
  // Alleles numbered in order of first appearance at the locus.
  EXPECT_EQ(*c.labels.alleleLabels[1].labelAt(1), "104");
  EXPECT_EQ(*c.labels.alleleLabels[1].labelAt(2), "106");
  EXPECT_EQ(*c.labels.alleleLabels[1].labelAt(3), "0000");
  EXPECT_EQ(*c.labels.alleleLabels[1].labelAt(4), "-9");
  EXPECT_EQ(c.missingCount(), 4);
}

TEST_F(GenotypeReader, AnIndividualWithoutALineForALocusIsMissingThere) {
  const auto c = read(
      "A1 P1 L1 1 2\n"
      "A1 P1 L2 3 3\n"
      "A2 P1 L2 3 4\n");
  EXPECT_FALSE(wasRead(c, "A2", "L1"));
  EXPECT_TRUE(isMissing(c, "A2", "L1"));
  EXPECT_TRUE(wasRead(c, "A2", "L2"));
  EXPECT_FALSE(isMissing(c, "A2", "L2"));
  EXPECT_EQ(c.missingCount(), 1);
}

TEST_F(GenotypeReader, ALaterLineForTheSameIndividualAndLocusReplacesThePair) {
  const auto c = read(
      "A1 P1 L1 0 102\n"
      "A1 P1 L1 104 106\n"
      "A1 P1 L2 1 2\n"
      "A1 P1 L2 3 4\n"
      "A2 P1 L1 0 0\n"
      "A2 P1 L1 00 00\n");
  EXPECT_EQ(c.nAlleles[1], 3);  // alleles of both lines count
  EXPECT_EQ(c.nAlleles[2], 4);
  EXPECT_EQ(pairText(c, "A1", "L1"), "104/106");
  EXPECT_TRUE(isMissing(c, "A1", "L1"));  // the flag once set stays set
  EXPECT_EQ(pairText(c, "A1", "L2"), "3/4");
  EXPECT_FALSE(isMissing(c, "A1", "L2"));
  EXPECT_EQ(pairText(c, "A2", "L1"), "00/00");
  // Two lines for A2 at L1 count once; A2 has no line at L2.
  EXPECT_EQ(c.missingCount(), 3);
}

TEST_F(GenotypeReader, LabelsAreNumberedInOrderOfFirstAppearance) {
  const auto c = read(
      "Z9 Zeta L7 130 128\n"
      "B1 Alpha L7 126 128\n"
      "A1 Zeta L2 1 1\n"
      "A0 Alpha L7 130 130\n");
  EXPECT_EQ(*c.labels.populationLabels.labelAt(1), "Zeta");
  EXPECT_EQ(*c.labels.populationLabels.labelAt(2), "Alpha");
  EXPECT_EQ(*c.labels.individualLabels.labelAt(3), "A1");
  EXPECT_EQ(*c.labels.locusLabels.labelAt(1), "L7");
  EXPECT_EQ(*c.labels.alleleLabels[1].labelAt(1), "130");
  EXPECT_EQ(*c.labels.alleleLabels[1].labelAt(3), "126");
  EXPECT_EQ(readerLogLines(c), (Lines{"Locus 1 (L7) has 3 alleles:", "Locus 2 (L2) has 1 alleles:", "",
                                      "Analyses of data for 4 individuals and 2 loci.", "There are 2 populations."}));
}

TEST_F(GenotypeReader, AnIndividualBelongsToThePopulationOfItsLatestLine) {
  const auto c = read(
      "A1 P1 L1 1 1\n"
      "A2 P1 L1 1 1\n"
      "A3 P3 L1 1 1\n"
      "A1 P2 L2 1 1\n"
      "A3 P1 L2 1 1\n");
  ASSERT_EQ(c.nPops, 3);
  EXPECT_EQ(*c.labels.populationLabels.labelAt(2), "P3");
  EXPECT_EQ(c.populationMembers[1], (std::vector<int>{2, 3}));
  EXPECT_TRUE(c.populationMembers[2].empty());  // P3 still counts, without members
  EXPECT_EQ(c.populationMembers[3], (std::vector<int>{1}));
}

TEST_F(GenotypeReader, CrLfReadsLikeLfAndALoneCrIsAnOrdinaryCharacter) {
  const std::string lf = "%c\nA1 P1 L1 1 2\n\nA2 P2 L1 2 3\n";
  std::string crlf;
  for (char ch : lf) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
  const auto a = read(lf);
  const auto b = read(crlf);
  EXPECT_EQ(readerLogLines(a), readerLogLines(b));
  EXPECT_EQ(pairText(b, "A1", "L1"), "1/2");
  EXPECT_EQ(pairText(b, "A2", "L1"), "2/3");
  EXPECT_EQ(*b.labels.populationLabels.labelAt(2), "P2");

  // A lone CR neither ends a line nor separates fields.
  const auto c = read("A1 P1 L1 1 2\rA2 P1 L1 3 4\n");
  EXPECT_EQ(c.nIndividuals, 1);
  EXPECT_EQ(pairText(c, "A1", "L1"), "1/2\rA2");
  // Nor does a CR at the very end of a file without a final line feed.
  const auto d = read("A1 P1 L1 1 2\r\nA2 P1 L1 1 2\r");
  EXPECT_EQ(pairText(d, "A1", "L1"), "1/2");
  EXPECT_EQ(pairText(d, "A2", "L1"), "1/2\r");
}

TEST_F(GenotypeReader, LongLinesAreTakenInPiecesOf255Characters) {
  // Each piece is a line of its own: a data line, a comment, blanks only.
  const auto c = read(padded("A1 P1 L1 1 2") + "A2 P2 L1 3 4\n" +   //
                      padded("A3 P1 L1 5 6") + "%A4 P1 L1 7 8\n" +  //
                      padded("A5 P1 L1 9 9") + std::string(300, ' ') + "\n");
  EXPECT_EQ(c.nIndividuals, 4);
  EXPECT_EQ(c.labels.individualLabels.find("A4"), 0);
  EXPECT_EQ(pairText(c, "A2", "L1"), "3/4");
  EXPECT_EQ(c.populationMembers[2], (std::vector<int>{2}));
  EXPECT_EQ(c.nAlleles[1], 7);  // 7 and 8 stood in the comment
}

TEST_F(GenotypeReader, TheCrOfCrLfIsDroppedBeforeTheCut) {
  // 255 characters and CR LF: one piece. With the CR kept, a second piece
  // of CR and line feed would be a data line of one field.
  const std::string text = padded("A1 P1 L1 1 2") + "\r\n" + padded("A2 P1 L1 1 2") + "\r\n";
  EXPECT_EQ(shortLine(text), 0);
  EXPECT_EQ(read(text).nIndividuals, 2);
}

TEST_F(GenotypeReader, BlankOnlyLinesAndASingleCharacterOnTheLastLineAreSkipped) {
  const auto c = read("A1 P1 L1 1 2\n   \n\t\t\n \t \nA2 P1 L1 1 2\nx");
  EXPECT_EQ(c.nIndividuals, 2);
  EXPECT_EQ(shortLine("A1 P1 L1 1 2\n   \n\t\nA2 P1 L1 1 2\nx"), 0);
}

TEST_F(GenotypeReader, ShortDataLinesAreFoundByTheirPhysicalLineNumber) {
  struct Case {
    const char* what;
    std::string text;
    int line;
  };
  const Case cases[] = {
      {"all lines whole", "A1 P1 L1 1 2\nA2 P1 L1 1 2", 0},
      {"four fields after a comment and an empty line", "%c\n\nA1 P1 L1 1\n", 3},
      {"one field", "A1 P1 L1 1 2\nA2\n", 2},
      {"a single character with its line feed", "A1 P1 L1 1 2\nx\n", 2},
      {"a single character and CR LF", "A1 P1 L1 1 2\r\nx\r\n", 2},
      {"the first of two", "A1 P1\nA1 P1 L1 1 2\nA1\n", 1},
      {"a CRLF file", "%c\r\nA1 P1 L1 1 2\r\nA1 P1 L1\r\n", 3},
      {"the second piece of a long line", "A1 P1 L1 1 2\n" + padded("A1 P1 L2 1 2") + "A1 P1\n", 2},
      {"256 characters: one left over", "%c\n\n" + padded("A1 P1 L1 1 2") + "x\n", 3},
      {"a short line without a final line feed", "A1 P1 L1 1 2\nA2 P1 L1 1", 2},
      {"a lone CR does not start a line", "A1 P1 L1 1 2\rA2\n", 0},
      {"blank-only pieces", "A1 P1 L1 1 2\n" + std::string(600, ' ') + "\n", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(shortLine(c.text), c.line) << c.what;
}

TEST_F(GenotypeReader, AllelesCountPerLocusAlsoWhenLabelsHoldAStar) {
  // Locus L with allele 1*2 and locus L*1 with allele 2 both read "L*1*2"
  // when joined with a star; each locus still has its own allele.
  const auto c = read(
      "A1 P1 L 1*2 1*2\n"
      "A1 P1 L*1 2 2\n"
      "A2 P2 L* 1*2 *\n"
      "A2 P2 L 1 1*2\n");
  EXPECT_EQ(c.nAlleles[1], 2);  // L: 1*2, 1
  EXPECT_EQ(c.nAlleles[2], 1);  // L*1: 2
  EXPECT_EQ(c.nAlleles[3], 2);  // L*: 1*2, *
  EXPECT_EQ(readerLogLines(c)[1], "Locus 2 (L*1) has 1 alleles:");
  EXPECT_EQ(pairText(c, "A2", "L"), "1/1*2");
}

TEST_F(GenotypeReader, TransferFillsTheFixedTables) {
  const auto c = read(
      "A1 P1 L1 102 104\n"
      "A2 P2 L1 104 0\n"
      "A2 P2 L2 7 8\n"
      "A1 P1 L2 8 8\n"
      "A3 P1 L2 0 0\n"
      "A3 P1 L2 0 0\n");
  auto data = std::make_unique<GenotypeData>();
  data->individuals[4].sampledPop = 77;  // left by an earlier run
  transferGenotypes(GenotypeFileContents(c), *data);
  EXPECT_EQ(data->nIndividuals, 3);
  EXPECT_EQ(data->nPops, 2);
  EXPECT_EQ(data->nLoci, 2);
  EXPECT_EQ(data->nAlleles[1], 2);
  EXPECT_EQ(data->nAlleles[2], 2);
  EXPECT_EQ(data->individuals[1].sampledPop, 1);
  EXPECT_EQ(data->individuals[2].sampledPop, 2);
  EXPECT_EQ(data->individuals[3].sampledPop, 1);
  EXPECT_EQ(data->individuals[1].genotype[1][0], 0);
  EXPECT_EQ(data->individuals[1].genotype[1][1], 1);
  EXPECT_EQ(data->individuals[1].genotype[2][0], 1);
  EXPECT_EQ(data->individuals[2].genotype[2][0], 0);
  EXPECT_EQ(data->individuals[2].genotype[2][1], 1);
  // A2 half missing at L1; A3 read twice as missing at L2 and without a
  // line at L1: three distinct missing genotypes.
  EXPECT_EQ(data->missingGenotype[1][1] + data->missingGenotype[1][2], 0);
  EXPECT_EQ(data->missingGenotype[2][1], 1);
  EXPECT_EQ(data->missingGenotype[2][2], 0);
  EXPECT_EQ(data->missingGenotype[3][1], 1);
  EXPECT_EQ(data->missingGenotype[3][2], 1);
  EXPECT_EQ(data->hasMissing[1], 0);
  EXPECT_EQ(data->hasMissing[2], 1);
  EXPECT_EQ(data->hasMissing[3], 1);
  EXPECT_EQ(data->nMissingGenotypes, 3);
  EXPECT_EQ(data->individuals[4].sampledPop, 77);
  ASSERT_TRUE(data->labels);
  EXPECT_EQ(*data->labels->individualLabels.labelAt(3), "A3");
}

}  // namespace
}  // namespace migrastat
