/*
 * Compares the echo of the input data with the expected text, as a whole in all but the last test.
 * Each test passes genotype text through the reader, has writeDataEcho write the result to a
 * report in the scratch folder and reads that file back. Loci come first, then one block for each
 * population, closed by an empty line.
 */
#include "data/data_echo.h"

#include <gtest/gtest.h>

#include "data/reader_fixture.h"
#include "report/report.h"

namespace migrastat {
namespace {

class DataEcho : public ::testing::Test, protected test::ReaderFixture {
 protected:
  std::string echo(const std::string& genotypes) {
    const auto contents = read(genotypes);
    Report report;
    const std::string path = dir().path("report.txt");
    // EXPECT rather than ASSERT, since a fatal assertion can't be used in a function that returns
    // a value.
    EXPECT_TRUE(report.open(path));
    writeDataEcho(report, contents);
    report.close();
    return test::ScratchDir::readFile(path);
  }
};

TEST_F(DataEcho, ListsLociThenIndividualsByPopulationWithMissingCodesAsRead) {
  const std::string text = echo(
      "A1 P1 L1 104 104\n"
      "A1 P1 L2 98 102\n"
      "B1 P2 L1 0 106\n"
      "B1 P2 L2 00 000\n"
      "A2 P1 L2 102 0\n"
      "A3 P2 L1 106 106\n"
      "A3 P1 L2 98 98\n");  // A3 moves to P1, listed there in its own order
  const std::string six = "      ";
  EXPECT_EQ(text,
            "Loci are:\n"
            "L1\tL2\t\n"
            "\n"
            "Individual     sampled pop     allele11, allele12 etc.\n"
            "A1\tP1\t104, 104" +
                six + "98, 102" + six + "\n" + "A2\tP1\t102, 0" + six + "\n" +  // no line at L1: no placeholder
                "A3\tP1\t106, 106" + six + "98, 98" + six + "\n" + "\n" + "B1\tP2\t0, 106" + six + "00, 000" + six +
                "\n" + "\n");
}

TEST_F(DataEcho, APopulationWithoutMembersGivesJustAnEmptyLine) {
  // The second line moves A1 to P2; P1 keeps its number, and its block shrinks to the empty line
  // before A1.
  const std::string text = echo("A1 P1 L1 1 2\nA1 P2 L1 1 2\n");
  EXPECT_EQ(text,
            "Loci are:\nL1\t\n\nIndividual     sampled pop     allele11, allele12 etc.\n"
            "\n"
            "A1\tP2\t1, 2      \n"
            "\n");
}

TEST_F(DataEcho, EmptyData) {
  EXPECT_EQ(echo("% nothing\n"), "Loci are:\n\n\nIndividual     sampled pop     allele11, allele12 etc.\n");
}

TEST_F(DataEcho, ARepeatedLineShowsTheLaterFields) {
  const std::string text = echo("A1 P1 L1 0 5\nA1 P1 L1 6 7\n");
  EXPECT_NE(text.find("A1\tP1\t6, 7      \n"), std::string::npos) << text;
}

}  // namespace
}  // namespace migrastat
