/*
 * Holds the text of the report's summary sections, and the reference values and interval positions
 * they use, against exact strings and numbers. The fixture records two samples of a tiny run,
 * finishes the tallies and has chosen sections written into a capture, whose text or lines the
 * tests compare. Other tests fill the sample stores directly, to try the intervals and likelihood
 * histograms at chosen sizes and values. A test that looks at means or deviations must first
 * finish the tallies, after the last sample. Population indices start at 1 and the labels run the
 * other way: index 1 is labelled "2".
 */
#include "report/summary_sections.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "report_capture.h"
#include "tiny_state.h"

namespace migrastat {
namespace {

using test::ReportCapture;

// Each character sets one switch, and only '1' turns it on. The loop reads kSwitchCount characters
// without looking for the end, so the string must be at least that long. Counted from 1, the tests
// below show 3 as allele frequencies, 4 as F, 5 as individuals, 6 as their missing data, 7 as
// population summaries and 10 as the histograms of alleles and F.
OutputSwitches switchesFrom(const char* bits) {
  SwitchBoxes boxes{};
  for (int k = 0; k < kSwitchCount; ++k) boxes[static_cast<std::size_t>(k)] = bits[k] == '1';
  return readSwitches(boxes);
}

// The tiny run after two samples: population 1 (label "2") moves alleles 10
// and 12 of Lx and its inbreeding value, column 1 of migmat changes, and
// ind-b turns from a migrant of 1 into a non-migrant of 2.
class SectionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ChainState& c = s->chain;
    recordSample(t, s->data, c, capture.report);
    // The new values keep the sums at 1: 0.25 + 0.5 + 0.25 for the alleles of Lx, and 0.75 + 0.25
    // for column 1 of migmat. With two samples the statistics are easy to follow: allele 10 at 0.5
    // and 0.25 has mean 0.375 and, dividing by n - 1 = 1, deviation sqrt(2 * 0.125 * 0.125) =
    // 0.176777.
    c.pmat[1][1][0] = 0.25;
    c.pmat[1][1][1] = 0.5;
    c.Fvalue[1] = 0.5;
    c.migmat[1][1] = 0.75;
    c.migmat[2][1] = 0.25;
    c.logLMt = -2;
    s->data.individuals[2].sourcePop = 2;
    s->data.individuals[2].migrantTime = 0;
    recordSample(t, s->data, c, capture.report);
    finishTallies(t, s->data);
    // Sampling and finishing must leave the report empty, or their text would stand in front of
    // every section the tests compare.
    ASSERT_EQ(capture.text(), "");
  }

  // The text comes from the fixture's one capture, so a test that needs two separate reports gives
  // one of them a capture of its own.
  std::string summary(const char* bits) {
    writeSummarySections(capture.report, t, s->data, switchesFrom(bits), changes);
    return capture.text();
  }

  std::unique_ptr<RunState> s = test::tinyRun();
  // A reference into *s: members are initialised in the order they are declared, so s has to stay
  // above it.
  PosteriorTallies& t = s->tallies;
  // Three different counts, so that a mix-up of P, F and m shows in the changes section.
  ChangeCounters changes{12, 3, 5};
  ReportCapture capture;
};

TEST_F(SectionsTest, ParameterAndAssignmentSectionsShowLabelsWhereLabelsAreDueAndIndicesElsewhere) {
  // Allele, population summary and heading lines use labels, but the individuals' assignment lines
  // use indices: ind-a, always in index 1, is "pop 1" there and counts under "pop 2" in the
  // summary. A missing genotype counts two alleles per sample, so ind-b's 10/14 over two samples
  // gives 2 and 2, and ind-c's 8/8 gives 4. Label 1 at time 0 reaches 3 from two samples of ind-c
  // and one of ind-b.
  EXPECT_EQ(summary("001011100000"),
            "\n"
            "************** ALLELE FREQUENCIES **************\n"
            "for population 2\n"
            "for locus Lx\n"
            "mean for distribution of allele 10 is 0.375 and the sd is 0.176777\n"
            "mean for distribution of allele 12 is 0.375 and the sd is 0.176777\n"
            "mean for distribution of allele 14 is 0.25 and the sd is 0\n"
            "\n"
            "for locus Ly\n"
            "mean for distribution of allele 7 is 0.75 and the sd is 0\n"
            "mean for distribution of allele 8 is 0.25 and the sd is 0\n"
            "\n"
            "\n"
            "for population 1\n"
            "for locus Lx\n"
            "mean for distribution of allele 10 is 0.5 and the sd is 0\n"
            "mean for distribution of allele 12 is 0.25 and the sd is 0\n"
            "mean for distribution of allele 14 is 0.25 and the sd is 0\n"
            "\n"
            "for locus Ly\n"
            "mean for distribution of allele 7 is 0.75 and the sd is 0\n"
            "mean for distribution of allele 8 is 0.25 and the sd is 0\n"
            "\n"
            "\n"
            "************** INDIVIDUAL ASSIGNMENTS **************\n"
            "results for individual ind-a\n"
            "# of times assigned to pop 1 at time 0 is 2\n"
            "\n"
            "results for individual ind-b\n"
            "# of times assigned to pop 1 at time 1 is 1\n"
            "# of times assigned to pop 2 at time 0 is 1\n"
            "individual ind-b has missing data at locus Lx\n"
            "Allele 10 was chosen 2 times.\n"
            "Allele 12 was chosen 0 times.\n"
            "Allele 14 was chosen 2 times.\n"
            "\n"
            "results for individual ind-c\n"
            "# of times assigned to pop 2 at time 0 is 2\n"
            "individual ind-c has missing data at locus Ly\n"
            "Allele 7 was chosen 0 times.\n"
            "Allele 8 was chosen 4 times.\n"
            "\n"
            "************** POPULATION ASSIGNMENT SUMMARIES **************\n"
            "Results for populaton 2:\n"
            "# of times assigned to pop 2 at time 0 is 2\n"
            "# of times assigned to pop 2 at time 1 is 0\n"
            "# of times assigned to pop 2 at time 2 is 0\n"
            "# of times assigned to pop 1 at time 0 is 0\n"
            "# of times assigned to pop 1 at time 1 is 0\n"
            "# of times assigned to pop 1 at time 2 is 0\n"
            "\n"
            "Results for populaton 1:\n"
            "# of times assigned to pop 2 at time 0 is 0\n"
            "# of times assigned to pop 2 at time 1 is 1\n"
            "# of times assigned to pop 2 at time 2 is 0\n"
            "# of times assigned to pop 1 at time 0 is 3\n"
            "# of times assigned to pop 1 at time 1 is 0\n"
            "# of times assigned to pop 1 at time 2 is 0\n"
            "\n");
}

TEST_F(SectionsTest, InbreedingSectionNamesThePopulationByLabelThenByIndex) {
  // The heading gives label "2" and the line below it index 1, both for the same population. Its F
  // was 0 and then 0.5: mean 0.25, deviation sqrt(2 * 0.25 * 0.25) = 0.353553.
  EXPECT_EQ(summary("000100000000"),
            "\n"
            "************** F FREQUENCIES **************\n"
            "F values for population 2: \n"
            "F mean value for population 1 is 0.25 and the sd is 0.353553\n"
            "\n"
            "F values for population 1: \n"
            "F mean value for population 2 is 0 and the sd is 0\n"
            "\n");
}

TEST_F(SectionsTest, MissingDataLinesNeedTheIndividualSection) {
  const std::string withoutMissing = [&] {
    // A capture of its own keeps this report out of the one that summary() returns at the end of
    // the test.
    ReportCapture other;
    writeSummarySections(other.report, t, s->data, switchesFrom("000010000000"), changes);
    return other.text();
  }();
  EXPECT_EQ(withoutMissing.find("missing data"), std::string::npos);
  EXPECT_NE(withoutMissing.find("results for individual ind-c\n# of times assigned to pop 2 at time 0 is 2\n\n"),
            std::string::npos);
  EXPECT_EQ(summary("000001000000"), "\n");  // switch 6 alone writes nothing
}

TEST_F(SectionsTest, WithEverySectionOffButTheHistogramsOnlyTheBlankLineIsWritten) {
  // Switches 1, 2, 6, 10 and 11 are on, and none of them writes anything by itself. The blank line
  // is there whatever the switches say.
  EXPECT_EQ(summary("110001000110"), "\n");
}

TEST_F(SectionsTest, HistogramLinesOfALocusAndOfAnInbreedingValue) {
  const std::vector<std::string> lines = [&] {
    // The sections have to be written before the lines are taken, hence both steps in one
    // initialiser. Switch 10 adds histograms to the allele and F sections.
    summary("001100000100");
    return capture.lines();
  }();
  // Finds the first line that equals the text as a whole. The locus headings come once per
  // population, so lx and ly belong to the population printed first, the one labelled "2".
  const auto at = [&](const std::string& text) {
    return static_cast<int>(std::find(lines.begin(), lines.end(), text) - lines.begin());
  };
  // A locus with K alleles takes 1 + 22 K + 1 lines.
  const int lx = at("for locus Lx"), ly = at("for locus Ly");
  // The 22 lines of an allele are a blank line, 20 bins and the mean. The locus heading stands
  // before the first allele and a blank line follows the last, so Lx with three alleles takes 68
  // lines.
  EXPECT_EQ(ly - lx, 1 + 22 * 3 + 1);
  EXPECT_EQ(at("for population 1") - ly, 1 + 22 * 2 + 1 + 1);  // and the blank line after the population
  // Allele 10 of population 1 was sampled at 0.5 and at 0.25: bins 11 and 6.
  EXPECT_EQ(lines[lx + 1], "");
  for (int b = 1; b <= 20; ++b) EXPECT_EQ(lines[lx + 1 + b], (b == 6 || b == 11) ? "1" : "0") << "bin " << b;
  EXPECT_EQ(lines[lx + 22], "mean for distribution of allele 10 is 0.375 and the sd is 0.176777");
  EXPECT_EQ(lines[lx + 23], "");
  // F of population 1 was 0 and 0.5: the bins [0, 0.05) and [0.5, 0.55), the 21st and 31st of 40.
  const int f = at("F values for population 2: ");
  EXPECT_EQ(lines[f + 1], "");
  // F has 40 bins of width 0.05 starting at -1, twice as many as a frequency, so 0 opens bin 21.
  // The mean therefore stands 42 lines below the heading: one blank line, 40 bins, then the mean
  // itself.
  for (int b = 1; b <= 40; ++b) EXPECT_EQ(lines[f + 1 + b], (b == 21 || b == 31) ? "1" : "0") << "bin " << b;
  EXPECT_EQ(lines[f + 42], "F mean value for population 1 is 0.25 and the sd is 0.353553");
  EXPECT_EQ(lines[f + 43], "");
  EXPECT_EQ(lines[f + 44], "F values for population 1: ");
}

// Eight lines, the last one blank, which is why the first block starts at lines[8] when the
// section is written by itself. The reference numbers are those for two populations and would
// differ for another count.
const char* const kMigrationHeader =
    "************** MIGRATION RATES **************\n"
    "Simulations show that in instances where there is no information in the data,\n"
    "the mean and 95% confidence interval for the non-migration rates are 0.833 (0.675, 0.992)\n"
    "and the migration rate mean and 95% confidence interval for data sets with 2\n"
    "populations are 0.166 (0.00787, 0.325)\n"
    "Compare these values with those derived for your data set to determine\n"
    "if it contains enough information to suitably estimate migration\n"
    "\n";

TEST_F(SectionsTest, MigrationRatesByReceivingPopulationWithChangesDirectlyAfter) {
  // Blocks go by the receiving population, so the two means in a block are a column of migmat and
  // add up to 1: 0.8125 + 0.1875. With only two stored samples nothing is cut off, and the
  // interval runs from the smaller to the larger, here 0.75 to 0.875.
  EXPECT_EQ(summary("000000011000"),
            std::string("\n") + kMigrationHeader +
                "The migration rates into population 2\n"
                "   From population 2\n"
                "mean for this distribution is 0.8125, with a standard deviation of 0.0883883\n"
                "   Confidence interval: (0.75, 0.875)\n"
                "   From population 1\n"
                "mean for this distribution is 0.1875, with a standard deviation of 0.0883883\n"
                "   Confidence interval: (0.125, 0.25)\n"
                "\n"
                "The migration rates into population 1\n"
                "   From population 2\n"
                "mean for this distribution is 0.25, with a standard deviation of 0\n"
                "   Confidence interval: (0.25, 0.25)\n"
                "   From population 1\n"
                "mean for this distribution is 0.75, with a standard deviation of 0\n"
                "   Confidence interval: (0.75, 0.75)\n"
                "\n"
                "************** NUMBER OF CHANGES **************\n"
                "P was changed 12 times.\n"
                "F was changed 3 times.\n"
                "m was changed 5 times.\n");
}

TEST_F(SectionsTest, MigrationHistogramLinesHaveRealBounds) {
  const std::vector<std::string> lines = [&] {
    // Called directly, the section comes without the blank line that writeSummarySections puts
    // first, so its header is at lines[0].
    writeMigrationSection(capture.report, t, s->data, true);
    return capture.lines();
  }();
  // From 2 (population 1) into 2 (population 1): 0.875 and 0.75.
  ASSERT_EQ(lines[8], "The migration rates into population 2");
  ASSERT_EQ(lines[9], "   From population 2");
  ASSERT_EQ(lines[10], "");
  const char* bounds[] = {"0",    "0.05", "0.1",  "0.15", "0.2",  "0.25", "0.3",  "0.35", "0.4",  "0.45", "0.5",
                          "0.55", "0.6",  "0.65", "0.7",  "0.75", "0.8",  "0.85", "0.9",  "0.95", "1"};
  // Bin b covers (b - 1) / 20 to b / 20. The rate 0.75 opens bin 16, and 0.875 lies in bin 18,
  // from 0.85 to 0.9.
  for (int b = 1; b <= 20; ++b)
    EXPECT_EQ(lines[10 + b], std::string("This migration rate was between ") + bounds[b - 1] + " and " + bounds[b] +
                                 ", " + ((b == 16 || b == 18) ? "1" : "0") + " times");
  EXPECT_EQ(lines[31], "mean for this distribution is 0.8125, with a standard deviation of 0.0883883");
  EXPECT_EQ(lines[32], "   Confidence interval: (0.75, 0.875)");
  EXPECT_EQ(lines[33], "   From population 1");
  // Each pair takes 24 lines: the "From" line, a blank line, 20 bins, the mean and the interval. A
  // block adds its heading and a closing blank line, and the section's header adds 8.
  EXPECT_EQ(lines.size(), 8u + 2 * (1 + 2 * 24 + 1));
}

TEST_F(SectionsTest, AllSectionsInTheirOrder) {
  const std::string text = summary("111111111111");
  const char* headers[] = {
      "ALLELE FREQUENCIES", "F FREQUENCIES",          "INDIVIDUAL ASSIGNMENTS", "POPULATION ASSIGNMENT SUMMARIES",
      "MIGRATION RATES",    "LIKELIHOOD FREQUENCIES", "NUMBER OF CHANGES"};
  std::size_t previous = 0;
  for (const char* header : headers) {
    // The search starts at the beginning of the text each time, so a header that also appeared too
    // early would be found there and fail the order check.
    const std::size_t at = text.find(header);
    ASSERT_NE(at, std::string::npos) << header;
    EXPECT_GT(at, previous) << header;
    previous = at;
  }
  // The changes have to end the text, although their switch comes before that of the likelihoods.
  const std::string last = "m was changed 5 times.\n";
  EXPECT_EQ(text.substr(text.size() - last.size()), last);
}

TEST(UninformativeReference, QuotesTheFirstPublishedTableForTwoToTwentyFivePopulations) {
  struct Case {
    int nPops;
    const char* text;
  };
  // The rows cover 2 to 25 populations. The cases take both ends, the first counts beyond them,
  // and zero and negative counts, which must give "unknown." as well.
  const Case cases[] = {
      {0, "unknown."},
      {1, "unknown."},
      {2, "0.166 (0.00787, 0.325)"},
      {3, "0.0837 (0.00125, 0.261)"},
      {5, "0.0417 (1.79E-05, 0.185)"},
      {6, "0.0332 (1.58E-06, 0.160)"},
      {12, "0.0150 (1.17E-13, 0.110)"},
      {16, "0.0110 (7.09E-18, 0.0973)"},
      {18, "0.00960 (1.99E-20, 0.0888)"},
      {19, "0.00909 (7.30E-22, 0.0873)"},
      {20, "0.00876 (2.17E-23, 0.0844)"},
      {21, "0.00843 (1.16E-23, 0.0844)"},
      {25, "0.00711 (1.42E-28, 0.0761)"},
      {26, "unknown."},
      {-3, "unknown."},
  };
  for (const Case& c : cases)
    EXPECT_STREQ(uninformativeReference(c.nPops, MoveRules::AsFirstPublished), c.text) << c.nPops;
}

// Under the corrected moves the prior of one migration rate from i into j is
// m = w B with w = 1 - m[j][j] uniform on [0, 1/3] and B ~ Beta(1, P - 2), so
// P(m <= x) = 3 (x + integral from x to 1/3 of 1 - (1 - x/w)^(P-2) dw) for
// x < 1/3, and the mean is 1 / (6 (P - 1)).
double priorRateCdf(double x, int nPops) {
  // Simpson's rule with weights 1, 4, 2, ..., 4, 1 times h / 3, which needs an even number of
  // steps. For w below x the rate cannot exceed x, which gives the bare term x, and the factor 3
  // is the density of w on [0, 1/3]. x must be above 0, as x / w would otherwise be 0 / 0 at the
  // first point.
  const int n = nPops - 2, steps = 20000;
  const double a = x, b = 1.0 / 3.0, h = (b - a) / steps;
  auto f = [&](double w) { return 1 - std::pow(1 - x / w, n); };
  double sum = f(a) + f(b);
  for (int k = 1; k < steps; ++k) sum += (k % 2 ? 4 : 2) * f(a + k * h);
  return 3 * (x + sum * h / 3);
}

double priorRateQuantile(double q, int nPops) {
  // Bisection on the rising distribution function: the end on the same side of q as the midpoint
  // moves there. Sixty halvings shrink 1/3 to about 3e-19, far below the three digits that are
  // compared. The midpoints stay above 0, as priorRateCdf needs.
  double lo = 0, hi = 1.0 / 3.0;
  for (int k = 0; k < 60; ++k) {
    const double mid = (lo + hi) / 2;
    (priorRateCdf(mid, nPops) < q ? lo : hi) = mid;
  }
  return (lo + hi) / 2;
}

std::string threeDigits(double v) {
  char buffer[32];
  // '#' keeps trailing zeros and 'G' writes a capital E, the form of the table's entries. The mean
  // for 4 populations, 1 / 18, becomes "0.0556", and 0.015 would become "0.0150".
  std::snprintf(buffer, sizeof buffer, "%#.3G", v);
  return buffer;
}

TEST(UninformativeReference, CorrectedTableIsTheExactPriorLawFromFourPopulationsOn) {
  // Two and three populations keep the first published rows.
  for (int P : {2, 3})
    EXPECT_STREQ(uninformativeReference(P, MoveRules::Corrected),
                 uninformativeReference(P, MoveRules::AsFirstPublished));
  // Each row is rebuilt from the formulas and compared as text, so a single wrong digit in the
  // table fails. The bounds are the 2.5% and 97.5% quantiles.
  for (int P = 4; P <= 25; ++P) {
    const std::string expected = threeDigits(1.0 / (6.0 * (P - 1))) + " (" + threeDigits(priorRateQuantile(0.025, P)) +
                                 ", " + threeDigits(priorRateQuantile(0.975, P)) + ")";
    EXPECT_EQ(uninformativeReference(P, MoveRules::Corrected), expected) << P << " populations";
  }
  EXPECT_STREQ(uninformativeReference(26, MoveRules::Corrected), "unknown.");
}

TEST(IntervalIndices, CutOneFortiethOfTheStoredSamplesAtEachEnd) {
  struct Case {
    int n, low, high;
  };
  // low is n / 40 rounded down and high is n - 1 - low, so both ends lose the same number. For n =
  // 79 that is 1 and 77, for n = 80 it is 2 and 77. No samples give 0 and -1, an empty range.
  const Case cases[] = {{0, 0, -1},  {1, 0, 0},   {2, 0, 1},    {39, 0, 38},      {40, 1, 38},
                        {79, 1, 77}, {80, 2, 77}, {100, 2, 97}, {1999, 49, 1949}, {2000, 50, 1949}};
  for (const Case& c : cases) {
    const IntervalIndices i = intervalIndices(c.n);
    EXPECT_EQ(i.low, c.low) << c.n;
    EXPECT_EQ(i.high, c.high) << c.n;
  }
  // ASSERT stops at the first n that differs instead of reporting every later one too.
  for (int n = 0; n <= storeCapacity; ++n) ASSERT_EQ(intervalIndices(n).low, n / 40) << n;
}

// The interval of one pair from n stored samples k / n, k = 0..n-1, stored in shuffled order.
class IntervalTest : public ::testing::TestWithParam<std::tuple<int, const char*>> {};

TEST_P(IntervalTest, ComesFromTheSortedStoredSamples) {
  const auto [n, expected] = GetParam();
  auto s = test::tinyRun();
  std::vector<double> values;
  for (int k = 0; k < n; ++k) values.push_back(static_cast<double>(k) / n);
  // Seeding with n gives each size its own shuffle and the same one on every run.
  std::shuffle(values.begin(), values.end(), std::mt19937(n));
  for (int k = 0; k < n; ++k) s->tallies.migmatStore[2][1][k] = values[static_cast<std::size_t>(k)];
  // A 9 is larger than any stored value, so if a slot past nStored were read, it would sort to the
  // top and show in the upper bound.
  for (int k = n; k < storeCapacity; ++k) s->tallies.migmatStore[2][1][k] = 9;  // beyond the stored samples
  s->tallies.nStored = n;
  ReportCapture capture;
  writeMigrationSection(capture.report, s->tallies, s->data, false);
  // Without histograms a pair takes three lines. After the 8 header lines and the block heading at
  // 8, index 1 into itself takes 9 to 11 and index 2 into 1 takes 12 to 14, the interval last.
  EXPECT_EQ(capture.lines()[14], std::string("   Confidence interval: ") + expected);
  // The store must keep its order: writing the section may sort only a copy of it.
  for (int k = 0; k < n; ++k) ASSERT_EQ(s->tallies.migmatStore[2][1][k], values[static_cast<std::size_t>(k)]);
}

// Expected values are low / n and high / n: for 40 samples 1 / 40 and 38 / 40, for 2000 samples 50
// / 2000 and 1949 / 2000. With no sample the section prints zeros, although high is then -1.
INSTANTIATE_TEST_SUITE_P(StoreSizes, IntervalTest,
                         ::testing::Values(std::make_tuple(0, "(0, 0)"), std::make_tuple(1, "(0, 0)"),
                                           std::make_tuple(39, "(0, 0.974359)"), std::make_tuple(40, "(0.025, 0.95)"),
                                           std::make_tuple(100, "(0.02, 0.97)"),
                                           std::make_tuple(2000, "(0.025, 0.9745)")));

TEST(MigrationSection, OnePopulationHasAnUnknownReferenceAndOneBlock) {
  auto s = test::tinyRun();
  // Set before the first sample, since both the tallies and the section go by nPops. With one
  // population everybody stays, so its only rate is 1.
  s->data.nPops = 1;
  s->chain.migmat[1][1] = 1;
  ReportCapture capture;
  recordSample(s->tallies, s->data, s->chain, capture.report);
  recordSample(s->tallies, s->data, s->chain, capture.report);
  finishTallies(s->tallies, s->data);
  writeMigrationSection(capture.report, s->tallies, s->data, true);
  const std::vector<std::string> lines = capture.lines();
  ASSERT_EQ(lines.size(), 8u + 1 + 24 + 1);
  EXPECT_EQ(lines[3], "and the migration rate mean and 95% confidence interval for data sets with 1");
  EXPECT_EQ(lines[4], "populations are unknown.");
  EXPECT_EQ(lines[8], "The migration rates into population 2");
  EXPECT_EQ(lines[9], "   From population 2");
  EXPECT_EQ(lines[29], "This migration rate was between 0.9 and 0.95, 0 times");
  EXPECT_EQ(lines[30], "This migration rate was between 0.95 and 1, 2 times");  // a rate of exactly 1
  EXPECT_EQ(lines[31], "mean for this distribution is 1, with a standard deviation of 0");
  EXPECT_EQ(lines[32], "   Confidence interval: (1, 1)");
  EXPECT_EQ(lines[33], "");
}

TEST(MigrationSection, NoSampleGivesZerosAndAZeroInterval) {
  auto s = test::tinyRun();
  // Finishing without any sample must give zeros, not the result of a division by zero.
  finishTallies(s->tallies, s->data);
  ReportCapture capture;
  writeMigrationSection(capture.report, s->tallies, s->data, true);
  const std::vector<std::string> lines = capture.lines();
  EXPECT_EQ(lines[11], "This migration rate was between 0 and 0.05, 0 times");
  EXPECT_EQ(lines[31], "mean for this distribution is 0, with a standard deviation of 0");
  EXPECT_EQ(lines[32], "   Confidence interval: (0, 0)");
}

TEST(LikelihoodSection, NoSampleSpansZeroToATenThousandth) {
  auto s = test::tinyRun();
  finishTallies(s->tallies, s->data);
  ReportCapture capture;
  writeLikelihoodSection(capture.report, s->tallies);
  // With nothing stored, the range runs from 0 to 0.0001 and each of the 20 bins is 5e-06 wide.
  const char* bounds[] = {"0",       "5e-06",   "1e-05",   "1.5e-05", "2e-05",   "2.5e-05", "3e-05",
                          "3.5e-05", "4e-05",   "4.5e-05", "5e-05",   "5.5e-05", "6e-05",   "6.5e-05",
                          "7e-05",   "7.5e-05", "8e-05",   "8.5e-05", "9e-05",   "9.5e-05", "0.0001"};
  std::string histogram;
  for (int b = 1; b <= 20; ++b)
    histogram += std::string("Occurred between ") + bounds[b - 1] + " and " + bounds[b] + ", 0 times\n";
  EXPECT_EQ(capture.text(),
            "\n"
            "******************** LIKELIHOOD FREQUENCIES ********************\n"
            "Log likelihood of (M,t|m)\n" +
                histogram +
                "\n"
                " Log likelihood of (X|S;M,t,F,p)\n" +
                histogram +
                "\n"
                " Total likelihood\n" +
                histogram + "\n");
}

// The counts of the three histograms, read back from the section.
std::vector<std::vector<int>> likelihoodCounts(const std::vector<std::string>& lines) {
  std::vector<std::vector<int>> counts(3);
  int series = -1;
  for (const std::string& line : lines) {
    // Each histogram's title moves on to the next series. The section's own header is in capitals
    // and does not match, so the first title gives series 0.
    if (line.find("ikelihood") != std::string::npos) ++series;
    if (line.rfind("Occurred between ", 0) != 0) continue;
    // The count follows the last comma, and stoi stops at the blank before "times": ", 7 times"
    // gives 7.
    const std::size_t comma = line.rfind(", ");
    counts[static_cast<std::size_t>(series)].push_back(std::stoi(line.substr(comma + 2)));
  }
  return counts;
}

TEST(LikelihoodSection, EqualValuesAllFallIntoTheFirstBin) {
  auto s = test::tinyRun();
  for (int k = 0; k < 7; ++k) {
    s->tallies.storedLogLMt[k] = -12.5;
    s->tallies.storedLogLX[k] = -300.25;
    s->tallies.storedLogLTotal[k] = -312.75;
  }
  s->tallies.nStored = 7;
  ReportCapture capture;
  writeLikelihoodSection(capture.report, s->tallies);
  for (const std::vector<int>& counts : likelihoodCounts(capture.lines())) {
    ASSERT_EQ(counts.size(), 20u);
    EXPECT_EQ(counts[0], 7);
    EXPECT_EQ(std::count(counts.begin(), counts.end(), 0), 19);
  }
  // Equal values leave a range of width zero, so both bounds of every bin are the value itself.
  EXPECT_EQ(capture.lines()[3], "Occurred between -12.5 and -12.5, 7 times");
}

TEST(LikelihoodSection, CountsAddUpToTheStoredSamplesAndLargeValuesTakeTheExponentForm) {
  auto s = test::tinyRun();
  std::mt19937 engine(3);
  std::uniform_real_distribution<double> spread(0, 500);
  for (int k = 0; k < storeCapacity; ++k) {
    s->tallies.storedLogLMt[k] = -spread(engine);
    s->tallies.storedLogLX[k] = -1234010 - spread(engine);
    s->tallies.storedLogLTotal[k] = s->tallies.storedLogLMt[k] + s->tallies.storedLogLX[k];
  }
  // The random values lie between -1234510 and -1234010, so these two are sure to be the extremes.
  // The range of 567 makes bins of 28.35, and the first ends at -1234538.65, printed as
  // -1.23454e+06.
  s->tallies.storedLogLX[17] = -1234567;  // the minimum
  s->tallies.storedLogLX[18] = -1234000;  // the maximum
  s->tallies.nStored = storeCapacity;
  ReportCapture capture;
  writeLikelihoodSection(capture.report, s->tallies);
  const std::vector<std::string> lines = capture.lines();
  for (const std::vector<int>& counts : likelihoodCounts(lines)) {
    ASSERT_EQ(counts.size(), 20u);
    EXPECT_EQ(std::accumulate(counts.begin(), counts.end(), 0), storeCapacity);
    EXPECT_GT(counts.front(), 0);  // the smallest value is in bin 1, the largest in bin 20
    EXPECT_GT(counts.back(), 0);
  }
  EXPECT_EQ(lines[25].rfind("Occurred between -1.23457e+06 and -1.23454e+06, ", 0), 0u) << lines[25];
  EXPECT_EQ(lines[44].rfind("Occurred between -1.23403e+06 and -1.234e+06, ", 0), 0u) << lines[44];
}

}  // namespace
}  // namespace migrastat
