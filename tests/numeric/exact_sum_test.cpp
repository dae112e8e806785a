#include "numeric/exact_sum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

// The exact sum against sums whose value is known, and against an
// independent exact method: the error-free partials of two-sum (each
// addition's rounding error kept as a further double) with the final rounding
// to nearest even taken from the two highest partials and the sign of the
// rest.
namespace migrastat {
namespace {

bool sameBits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

double sumOf(const std::vector<double>& xs) {
  ExactSum s;
  for (double x : xs) s.add(x);
  return s.rounded();
}

// The partials of two-sum, then their sum rounded once (terms below 2^1000 in
// magnitude, so that no addition overflows).
double partialsSum(const std::vector<double>& xs) {
  std::vector<double> partials;
  for (double x : xs) {
    std::size_t kept = 0;
    for (double y : partials) {
      if (std::fabs(x) < std::fabs(y)) std::swap(x, y);
      const double hi = x + y;
      const double lo = y - (hi - x);
      if (lo != 0) partials[kept++] = lo;
      x = hi;
    }
    partials.resize(kept);
    partials.push_back(x);
  }
  // The partials are non-overlapping and increasing in magnitude: add them
  // from the top until an addition is inexact; its error, with the sign of
  // what lies below it, settles a tie.
  if (partials.empty()) return 0.0;
  std::size_t n = partials.size() - 1;
  double hi = partials[n], lo = 0;
  while (n > 0) {
    const double x = hi, y = partials[--n];
    hi = x + y;
    lo = y - (hi - x);
    if (lo != 0) break;
  }
  if (n > 0 && ((lo < 0 && partials[n - 1] < 0) || (lo > 0 && partials[n - 1] > 0))) {
    const double y = lo * 2, x = hi + y;
    if (y == x - hi) hi = x;
  }
  return hi;
}

TEST(ExactSum, SumsOfKnownValueRoundOnceToNearestEven) {
  const double tiny = std::numeric_limits<double>::denorm_min();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    std::vector<double> terms;
    double sum;
  };
  std::vector<double> manySmall(1001, 0x1p-60);  // 1 + 1000 2^-60: 3.9 units of the last place above 1
  manySmall[0] = 1.0;
  const Case cases[] = {
      {"nothing", {}, 0.0},
      {"a zero of either sign", {-0.0, 0.0, -0.0}, 0.0},
      {"cancellation far above the rest", {1e308, 1.0, -1e308}, 1.0},
      {"a tie below an even last place", {1.0, 0x1p-53}, 1.0},
      {"just above the tie", {1.0, 0x1p-53, tiny}, 1.0 + 0x1p-52},
      {"a tie below an odd last place", {1.0 + 0x1p-52, 0x1p-53}, 1.0 + 0x1p-51},
      {"a negative tie", {-1.0, -0x1p-53}, -1.0},
      {"a negative sum past the tie", {-1.0, -0x1p-53, -tiny}, -1.0 - 0x1p-52},
      {"just below the tie, from far below", {1.0, 0x1p-53, -tiny}, 1.0},
      {"subnormals", {tiny, tiny, 3 * tiny}, 5 * tiny},
      {"subnormals into the normal range", {DBL_MIN - tiny, tiny}, DBL_MIN},
      {"a difference smaller than either term", {0x1p-1000, -0x1.0000000000001p-1000}, -0x1p-1052},
      {"beyond the largest double", {DBL_MAX, DBL_MAX}, inf},
      {"an overflowing prefix taken back", {DBL_MAX, DBL_MAX, -DBL_MAX}, DBL_MAX},
      {"half the last place above the largest", {DBL_MAX, 0x1p970}, inf},
      {"less than half above the largest", {DBL_MAX, 0x1p969}, DBL_MAX},
      {"below the largest negative", {-DBL_MAX, -DBL_MAX}, -inf},
      {"many terms that the rounding of each would lose", manySmall, 1.0 + 0x1p-50},
      {"each added to a large value", {0x1p60, 1, 1, 1, 1, -0x1p60}, 4.0},
      {"an infinity", {1.0, inf, -5.0}, inf},
      {"a negative infinity", {-inf, 3.0, -inf}, -inf},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_PRED2(sameBits, sumOf(c.terms), c.sum) << std::hexfloat << sumOf(c.terms);
    std::vector<double> reversed(c.terms.rbegin(), c.terms.rend());
    EXPECT_PRED2(sameBits, sumOf(reversed), c.sum);
  }
  EXPECT_TRUE(std::isnan(sumOf({inf, 1.0, -inf})));
  EXPECT_TRUE(std::isnan(sumOf({2.0, std::numeric_limits<double>::quiet_NaN()})));
}

TEST(ExactSum, RandomSumsInAnyOrderAreThoseOfTheIndependentMethod) {
  std::mt19937_64 gen(2611);
  std::uniform_int_distribution<std::uint64_t> mantissa(0, (std::uint64_t{1} << 52) - 1);
  struct Range {
    int low, high;  // biased exponents of the terms
  };
  // Wide (subnormals to 2^976), cell-like (2^-60 to 2^10), one binade.
  const Range ranges[] = {{0, 2000}, {963, 1033}, {1023, 1023}};
  for (const Range& range : ranges) {
    std::uniform_int_distribution<int> exponent(range.low, range.high);
    for (int trial = 0; trial < 200; ++trial) {
      const int n = 1 + trial * 5;
      std::vector<double> xs;
      for (int k = 0; k < n; ++k) {
        const std::uint64_t bits =
            (gen() & (std::uint64_t{1} << 63)) | (static_cast<std::uint64_t>(exponent(gen)) << 52) | mantissa(gen);
        xs.push_back(std::bit_cast<double>(bits));
        // Now and then the negative of a term, or of one close to it: sums that cancel.
        if (gen() % 4 == 0) xs.push_back(-std::nextafter(xs.back(), gen() % 2 ? 0.0 : HUGE_VAL));
      }
      const double expected = partialsSum(xs);
      SCOPED_TRACE("range " + std::to_string(range.low) + ".." + std::to_string(range.high) + ", " +
                   std::to_string(xs.size()) + " terms");
      ASSERT_PRED2(sameBits, sumOf(xs), expected) << std::hexfloat << sumOf(xs) << " " << expected;
      std::shuffle(xs.begin(), xs.end(), gen);
      ASSERT_PRED2(sameBits, sumOf(xs), expected);
    }
  }
}

TEST(ExactSum, SumsOfSumsAndDifferencesAreExactAndRoundedOnce) {
  const double inf = std::numeric_limits<double>::infinity();
  ExactSum a, b;
  for (double x : {0x1p52, 0.25, 0.5}) a.add(x);
  for (double x : {0x1p52, 0.5}) b.add(x);
  // 2^52 + 0.75 and 2^52 + 0.5 round apart to 2^52 + 1 and 2^52: the exact
  // difference is 0.25.
  EXPECT_EQ(a.rounded() - b.rounded(), 1.0);
  EXPECT_EQ(ExactSum::roundedDifference(a, b), 0.25);
  EXPECT_EQ(ExactSum::roundedDifference(b, a), -0.25);

  // A change formed as new terms added and old ones subtracted, then taken
  // into a total, is the total of the new terms.
  const std::vector<double> old = {0.1, -3.5, 1e-300, 7e12}, fresh = {0.2, -3.25, 1e-300, -7e12};
  ExactSum total, change, freshTotal;
  for (double x : old) total.add(x);
  for (double x : fresh) freshTotal.add(x);
  for (std::size_t k = 0; k < old.size(); ++k) {
    change.add(fresh[k]);
    change.subtract(old[k]);
  }
  EXPECT_PRED2(sameBits, change.rounded(), ExactSum::roundedDifference(freshTotal, total));
  total.add(change);
  EXPECT_PRED2(sameBits, total.rounded(), freshTotal.rounded());
  total.subtract(freshTotal);
  EXPECT_PRED2(sameBits, total.rounded(), 0.0);
  EXPECT_TRUE(total.finite());

  // Infinite terms are counted in and out by kind.
  ExactSum cells;
  cells.add(2.0);
  cells.add(-inf);
  EXPECT_FALSE(cells.finite());
  EXPECT_EQ(cells.rounded(), -inf);
  ExactSum replaced;  // the -inf cell replaced by 1
  replaced.add(1.0);
  replaced.subtract(-inf);
  EXPECT_FALSE(replaced.finite());
  ExactSum after = cells;
  after.add(replaced);
  EXPECT_TRUE(after.finite());
  EXPECT_EQ(after.rounded(), 3.0);
  // A finite total less an infinite one, and one infinite total less another.
  EXPECT_EQ(ExactSum::roundedDifference(after, cells), inf);
  EXPECT_TRUE(std::isnan(ExactSum::roundedDifference(cells, cells)));

  after.clear();
  EXPECT_PRED2(sameBits, after.rounded(), 0.0);
}

// A change taken as one difference (Sterbenz's lemma) or as two terms: the
// same sum, at the edges of the factor 2, across signs and zeros, among
// subnormals and with infinities.
TEST(ExactSum, AChangeIsTheNewTermLessTheOldOne) {
  const double tiny = std::numeric_limits<double>::denorm_min();
  const double inf = std::numeric_limits<double>::infinity();
  const double pairs[][2] = {
      {2.0, 1.0},
      {std::nextafter(2.0, 3.0), 1.0},
      {0.5, 1.0},
      {std::nextafter(0.5, 0.0), 1.0},
      {-3.0, -1.6},
      {-0.1, -0.15000000000000002},
      {1e-300, -1e-300},
      {1.0, 3e-17},
      {3e-17, 1.0},
      {0.0, -0.0},
      {-0.0, 2.5},
      {tiny, 3 * tiny},
      {DBL_MIN, tiny},
      {2 * DBL_MIN - tiny, tiny},
      {DBL_MAX, DBL_MAX / 2},
      {DBL_MAX, -DBL_MAX},
      {inf, 1.0},
      {1.0, -inf},
      {-inf, -inf},
  };
  const ExactSum base;  // nothing: a bit lost by a difference that is not exact shows below
  for (const auto& [fresh, old] : pairs) {
    SCOPED_TRACE(std::to_string(fresh) + " for " + std::to_string(old));
    ExactSum one = base, two = base;
    one.addChange(fresh, old);
    two.add(fresh);
    two.subtract(old);
    EXPECT_EQ(one.finite(), two.finite());
    const double a = one.rounded(), b = two.rounded();
    EXPECT_TRUE(sameBits(a, b) || (std::isnan(a) && std::isnan(b))) << std::hexfloat << a << " " << b;
    // With its reverse taken away again, nothing is left of the change.
    one.addChange(old, fresh);
    EXPECT_TRUE(one.finite());
    EXPECT_PRED2(sameBits, one.rounded(), base.rounded());
  }
}

}  // namespace
}  // namespace migrastat
