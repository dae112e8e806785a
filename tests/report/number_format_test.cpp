/*
 * Checks the number formatting used in reports against the C library, then the Report class that
 * writes the numbers out. Expected texts are either spelled out or produced by snprintf with %g
 * and %f, so the formatters must match it character for character. The Report tests write through
 * a ReportCapture and compare the whole file, which also fixes line ends and the lack of any added
 * separator. Reopening a report at the same path needs the earlier one closed first.
 */
#include "numeric/number_format.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <random>

#include "report/report.h"
#include "report_capture.h"

namespace migrastat {
namespace {

// The %g form is short whatever the magnitude, at most 13 characters as in -1.23457e-308, so 64
// bytes are ample.
std::string printfG(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%g", value);
  return buffer;
}

// %f writes out every integer digit: 1e300 takes 301 digits, the point and six decimals, 308
// characters in all. Even the largest double fits in 512.
std::string printfF(double value) {
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, "%f", value);
  return buffer;
}

struct RealCase {
  double value;
  const char* text;
};

TEST(FormatReal, WritesSixSignificantDigitsLikePrintfG) {
  const RealCase cases[] = {
      {0.25, "0.25"},
      {1.0 / 3, "0.333333"},
      {2.0 / 3, "0.666667"},
      {0, "0"},
      {-0.0, "-0"},
      {1, "1"},
      {0.5, "0.5"},
      {0.05, "0.05"},
      {0.95, "0.95"},
      {1.5e-05, "1.5e-05"},
      {0.0001, "0.0001"},
      {0.00009999996, "0.0001"},  // rounds up into the fixed form
      {0.0000999999, "9.99999e-05"},
      {5e-06, "5e-06"},
      {123456, "123456"},
      {999999.4, "999999"},
      {999999.6, "1e+06"},  // rounding carries into the exponent form
      {1e6, "1e+06"},
      {-1234567.0, "-1.23457e+06"},
      {-200.931981, "-200.932"},
      {-0.25, "-0.25"},
      {-1.0 / 3, "-0.333333"},
      {1e100, "1e+100"},
      {1.0e-300, "1e-300"},
      {100, "100"},
      {0.1 + 0.2, "0.3"},
      {std::numeric_limits<double>::infinity(), "inf"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
  };
  for (const RealCase& c : cases) {
    EXPECT_EQ(formatReal(c.value), c.text) << "value " << c.value;
    // The overload that takes the caller's buffer must give the same text as the one without.
    char buffer[32];
    EXPECT_EQ(formatReal(c.value, buffer), c.text) << "value " << c.value;
  }
}

TEST(FormatReal, AgreesWithPrintfGOverManyMagnitudes) {
  // The fixed seed makes a mismatch repeatable. Exponents from -12 to 12 reach both forms of %g,
  // which leaves the fixed form below 0.0001 and from 1e+06 on.
  std::mt19937_64 engine(20240611);
  std::uniform_real_distribution<double> mantissa(-10, 10);
  std::uniform_int_distribution<int> exponent(-12, 12);
  for (int k = 0; k < 20000; ++k) {
    const double value = mantissa(engine) * std::pow(10.0, exponent(engine));
    ASSERT_EQ(formatReal(value), printfG(value)) << "value " << value;
  }
  // Sums of bin widths and quotients of small integers, as the sections write them.
  for (int b = -40; b <= 40; ++b) {
    ASSERT_EQ(formatReal(static_cast<double>(b) / 20), printfG(static_cast<double>(b) / 20));
    // These products run from -0.0002 to 0.0002 and so cross the change of form: b = 19 gives
    // 9.5e-05, b = 20 gives 0.0001.
    ASSERT_EQ(formatReal(b * 5e-06), printfG(b * 5e-06));
  }
}

TEST(FormatFixed, WritesSixDecimalsLikePrintfF) {
  EXPECT_EQ(formatFixed(-31.997068), "-31.997068");
  EXPECT_EQ(formatFixed(0), "0.000000");
  EXPECT_EQ(formatFixed(-200.9319814), "-200.931981");
  EXPECT_EQ(formatFixed(1e6), "1000000.000000");
  EXPECT_EQ(formatFixed(-std::numeric_limits<double>::infinity()), "-inf");
  // 0.0000005 and 0.0000015 look like ties but have no exact binary value, so the stored value
  // decides the rounding; snprintf supplies the expected text. -1e-300 rounds to zero but keeps
  // its sign.
  for (double value : {0.0000005, 0.0000015, -1234567.8912345, 1e300, -1e-300, 2.5, 1.0 / 3})
    EXPECT_EQ(formatFixed(value), printfF(value)) << "value " << value;
}

TEST(Report, WritesIntegersRealsAndLines) {
  test::ReportCapture capture;
  capture.report << 0 << ' ' << -7 << ' ' << INT_MAX << ' ' << INT_MIN << '\n';
  capture.report << 0.25 << ' ' << 1e6 << ' ' << -1234567.0 << '\n';
  capture.report.line("text");
  capture.report.line();
  capture.report << std::string("end");
  EXPECT_EQ(capture.text(), "0 -7 2147483647 -2147483648\n0.25 1e+06 -1.23457e+06\ntext\n\nend");
}

TEST(Report, ReplacesAnEarlierFileAndKeepsLineEndsAsWritten) {
  test::ReportCapture capture;
  // The capture opened its report at this path when it was built. It is closed here so that the
  // file written next is the earlier report that the reopened one must replace.
  capture.report.close();
  {
    std::ofstream old(capture.path(), std::ios::binary);
    old << "an earlier report\nwith two lines\n";
  }
  ASSERT_TRUE(capture.report.open(capture.path()));
  capture.report.line("new");
  capture.report.close();
  EXPECT_EQ(capture.text(), "new\n");  // no carriage return on any platform
}

TEST(Report, CannotBeCreatedInAMissingFolder) {
  Report report;
  EXPECT_FALSE(report.open("/nonexistent-folder-of-migrastat/report.txt"));
}

}  // namespace
}  // namespace migrastat
