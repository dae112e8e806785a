#include "numeric/log_bracket.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <random>

#include "numeric/constants.h"

namespace migrastat {
namespace {

// The bound against the long double logarithm (64 bits of precision where
// available, so its own error is far below the bound's room), for r and its
// two neighbours, which lie within a relative u of it.
// The heterozygote cells of the tabulated moves add kLogTwo where the
// likelihood adds std::log(2.0): the two must be the same double.
TEST(LogConstants, LogTwoIsTheLibraryValue) {
  volatile double two = 2.0;  // computed at run time, by the library
  EXPECT_EQ(kLogTwo, std::log(two));
}

::testing::AssertionResult bracketHolds(double r) {
  const LogBracketTable& t = logBracketTable();
  const double mid = bracketLog(t, r);
  const long double bound = kLogBracketAbs + kLogBracketRel * std::fabs(mid);
  for (double x : {r, std::nextafter(r, 0.0), std::nextafter(r, HUGE_VAL)}) {
    if (!(x >= DBL_MIN && x <= DBL_MAX)) continue;
    const long double error = std::fabs(static_cast<long double>(mid) - std::log(static_cast<long double>(x)));
    if (!(error <= bound))
      return ::testing::AssertionFailure()
             << std::hexfloat << "r = " << r << ", x = " << x << ": error " << error << " beyond " << bound;
  }
  return ::testing::AssertionSuccess();
}

TEST(LogBracket, EdgesOfTheRangeAndOfTheTable) {
  const double h = 1.0 / LogBracketTable::kPoints;
  const double cases[] = {1.0,
                          2.0,
                          0.5,
                          std::nextafter(2.0, 0.0),
                          std::nextafter(1.0, 2.0),
                          1 + h,
                          std::nextafter(1 + h, 0.0),
                          1 + 0.5 * h,
                          1 + 37.5 * h,
                          2 - 0.5 * h,
                          DBL_MIN,
                          std::nextafter(DBL_MIN, 1.0),
                          DBL_MAX,
                          0x1p-1000 * 1.7,
                          1e300,
                          7.0,
                          0.999,
                          1.001,
                          1e-3};
  for (double r : cases) EXPECT_TRUE(bracketHolds(r));
  EXPECT_EQ(bracketLog(logBracketTable(), 1.0), 0x1p-20);  // ln 1 = 0 and the chord's centre
}

TEST(LogBracket, RandomDoublesOfEveryBinadeAndNearOne) {
  std::mt19937_64 gen(11);
  std::uniform_int_distribution<int> exponent(-1022, 1023);
  std::uniform_real_distribution<double> mantissa(1.0, 2.0);
  std::uniform_real_distribution<double> nearOne(0.25, 8.0);
  for (int k = 0; k < 20000; ++k) {
    ASSERT_TRUE(bracketHolds(std::ldexp(mantissa(gen), exponent(gen))));
    ASSERT_TRUE(bracketHolds(nearOne(gen)));
  }
}

}  // namespace
}  // namespace migrastat
