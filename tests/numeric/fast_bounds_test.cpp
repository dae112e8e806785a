#include "numeric/fast_bounds.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <random>
#include <vector>

// Each builder against what it claims to enclose, formed in long double (64
// bits of precision where available, far below the bounds' room).
namespace migrastat {
namespace {

using Real = long double;

// ln(w'/w) in long double: near 1 from the exact difference (the two doubles
// lie within a factor 2 of each other, so w' - w is exact), else from the
// quotient, whose rounding moves the logarithm by 2^-64 at most.
Real lnRatio(double w, double wNew) {
  const Real q = (static_cast<Real>(wNew) - static_cast<Real>(w)) / static_cast<Real>(w);
  if (std::fabs(q) < 0.5L) return std::log1p(q);
  return std::log(static_cast<Real>(wNew) / static_cast<Real>(w));
}

// A finite result encloses ln(w'/w); a non-finite one bounds nothing (the
// callers test it) and is allowed only for ratios beyond 2^500 either way,
// where the wide form's products overflow.
::testing::AssertionResult encloses(const LogRatio& r, double w, double wNew) {
  const Real exact = lnRatio(w, wNew);
  const bool finite = std::isfinite(r.mid) && std::isfinite(r.half) && std::isfinite(r.bound);
  if (!finite && std::fabs(exact) > 500 * std::log(2.0L)) return ::testing::AssertionSuccess();
  const Real error = std::fabs(static_cast<Real>(r.mid) - exact);
  if (finite && error <= r.half && std::fabs(exact) <= r.bound) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << std::hexfloat << "w = " << w << ", w' = " << wNew << ": mid " << r.mid
                                       << " half " << r.half << " bound " << r.bound << ", ln ratio " << exact;
}

double logUniform(std::mt19937_64& gen, double lowExponent, double highExponent) {
  return std::exp2(std::uniform_real_distribution<double>(lowExponent, highExponent)(gen));
}

TEST(FastBounds, LogRatioEnclosesTheLogarithmOfEveryPairOfPositiveDoubles) {
  const double third = 3.0;
  const struct {
    double w, wNew;
  } edges[] = {
      {1.0, 1.0},
      {0.3, 0.3},
      {1.0, std::nextafter(1.0, 2.0)},
      {1.0, std::nextafter(1.0, 0.0)},
      {1.0, third},  // s = 1/2, the last ratio of the series
      {third, 1.0},
      {1.0, std::nextafter(third, 4.0)},  // just beyond: the wide form
      {DBL_MIN, 2 * DBL_MIN},
      {0x1p-1074, 0x1p-1073},  // subnormal
      {0x1p-1074, 1.0},
      {1.0, 0x1p-1074},
      {DBL_MAX, DBL_MAX},  // the sum overflows: the wide form
      {DBL_MAX, std::nextafter(DBL_MAX, 0.0)},
      {DBL_MAX, 0x1p-1074},
      {1e-300, 1e-297},
      {0.7, 0.7000000000001},
  };
  for (const auto& e : edges) {
    EXPECT_TRUE(encloses(logRatio(e.w, e.wNew), e.w, e.wNew));
    EXPECT_TRUE(encloses(wideLogRatio(e.w, e.wNew), e.w, e.wNew));
  }

  std::mt19937_64 gen(24);
  std::uniform_real_distribution<double> nearOne(1.0 / 3, 3.0);
  std::uniform_int_distribution<int> steps(-40, 40);
  for (int k = 0; k < 20000; ++k) {
    const double w = logUniform(gen, -1070, 1020);
    // Within the series' range, a few ulps apart, and anywhere.
    const double close = w * nearOne(gen);
    double next = w;
    for (int n = steps(gen); n != 0; n += n > 0 ? -1 : 1) next = std::nextafter(next, n > 0 ? HUGE_VAL : 0.0);
    const double far = logUniform(gen, -1070, 1020);
    for (double wNew : {close, next, far}) {
      ASSERT_TRUE(encloses(logRatio(w, wNew), w, wNew));
      ASSERT_TRUE(encloses(wideLogRatio(w, wNew), w, wNew));
    }
  }
}

TEST(FastBounds, LogRatioOfAZeroOrNonFiniteValueIsNotFinite) {
  const double nan = NAN;
  const struct {
    double w, wNew;
  } cases[] = {{0.0, 1.0}, {1.0, 0.0}, {0.0, 0.0}, {HUGE_VAL, 1.0}, {1.0, HUGE_VAL}, {nan, 1.0}, {1.0, nan}};
  for (const auto& c : cases)
    for (const LogRatio& r : {logRatio(c.w, c.wNew), wideLogRatio(c.w, c.wNew)})
      EXPECT_FALSE(std::isfinite(r.mid) && std::isfinite(r.half) && std::isfinite(r.bound)) << c.w << " " << c.wNew;
}

// Shares rescaled in proportion, p' = fl(fl(R p) / S), and the products and
// sums of products a migrant's offspring forms of them with a share of
// another population, all change by ln(R / S) within half.
TEST(FastBounds, ProportionalShareRatioEnclosesEveryRescaledShareAndProduct) {
  std::mt19937_64 gen(7);
  std::uniform_real_distribution<double> sums(0.05, 1.0);
  for (int k = 0; k < 20000; ++k) {
    const double S = k == 0 ? 0.05 : sums(gen);
    const double R = k == 1 ? 0x1p-400 : logUniform(gen, -400, 0);
    const LogRatio rho = proportionalShareRatio(R, S);
    const double p0 = logUniform(gen, -400, std::log2(S)), p1 = logUniform(gen, -400, std::log2(S));
    const double other0 = logUniform(gen, -200, 0), other1 = logUniform(gen, -200, 0);
    const double q0 = R * p0 / S, q1 = R * p1 / S;
    if (!(q0 >= 0x1p-400 && q1 >= 0x1p-400)) continue;
    ASSERT_TRUE(encloses(rho, p0, q0));
    ASSERT_TRUE(encloses(rho, p0 * other0, q0 * other0));
    ASSERT_TRUE(encloses(rho, other0 * p0, other0 * q0));
    ASSERT_TRUE(encloses(rho, p0 * other1 + p1 * other0, q0 * other1 + q1 * other0));
  }
}

// n_j ln(w'_j / w_j) summed over many terms, of both signs, with some large
// counts: the real sum within error() of midSum, its absolute sum below
// boundSum.
TEST(FastBounds, LogRatioSumEnclosesTheSumOfItsTerms) {
  std::mt19937_64 gen(3);
  std::uniform_real_distribution<double> nearOne(0.5, 2.0);
  std::uniform_int_distribution<int> counts(1, 5000);
  for (int trial = 0; trial < 300; ++trial) {
    LogRatioSum sum;
    Real exact = 0, exactAbs = 0;
    const int terms = 1 + trial % 200;
    for (int j = 0; j < terms; ++j) {
      const double w = logUniform(gen, -60, 0);
      // Pairs that cancel each other too.
      const double wNew = j % 3 == 2 ? w * nearOne(gen) : j % 3 == 1 ? logUniform(gen, -60, 0) : w;
      const int n = counts(gen);
      sum.add(logRatio(w, wNew), n);
      if (j % 3 == 2) sum.add(logRatio(wNew, w), n);
      const Real term = n * lnRatio(w, wNew);
      exact += term;
      exactAbs += std::fabs(term);
      if (j % 3 == 2) {
        const Real back = n * lnRatio(wNew, w);
        exact += back;
        exactAbs += std::fabs(back);
      }
    }
    ASSERT_LE(std::fabs(static_cast<Real>(sum.midSum) - exact), sum.error()) << trial;
    ASSERT_LE(exactAbs, static_cast<Real>(sum.boundSum) * kBoundWiden) << trial;
  }
}

// The homozygote values V = fl(q q (1 - F) + F q) of two F, the terms of the
// inbreeding move: n ln(V'/V) summed from the bracket table.
TEST(FastBounds, BracketLogSumEnclosesTheSumOfItsTerms) {
  std::mt19937_64 gen(5);
  std::uniform_real_distribution<double> inbreeding(-0.5, 1.0);
  std::uniform_int_distribution<int> counts(1, 3000);
  const LogBracketTable& table = logBracketTable();
  for (int trial = 0; trial < 300; ++trial) {
    const double F = inbreeding(gen), FNew = trial % 10 == 0 ? F : inbreeding(gen);
    BracketLogSum sum;
    Real exact = 0;
    const int terms = 1 + trial % 150;
    for (int j = 0; j < terms; ++j) {
      const double q = logUniform(gen, -30, 0);
      const double v = q * q * (1 - F) + F * q, vNew = q * q * (1 - FNew) + FNew * q;
      if (!(v > 0 && vNew > 0)) continue;
      const int n = counts(gen);
      sum.add(table, vNew / v, n);
      exact += n * lnRatio(v, vNew);
    }
    ASSERT_TRUE(sum.normal);
    ASSERT_LE(std::fabs(static_cast<Real>(sum.midSum) - exact), sum.error()) << trial;
  }
  // A ratio outside the normal range clears normal, whatever follows.
  for (double r : {0.0, 0x1p-1074, static_cast<double>(HUGE_VAL), static_cast<double>(NAN)}) {
    BracketLogSum sum;
    sum.add(table, 0.5, 3);
    sum.add(table, r, 1);
    sum.add(table, 2.0, 3);
    EXPECT_FALSE(sum.normal) << r;
  }
}

// Own heterozygous cells fl(fl(fl(L_a + log 2) + L_b) + lF) of logarithms of
// frequencies before and after a proposal: their changes add to the real sum
// of the carriers' ln(p'_k / p_k) within heterozygoteCellError.
TEST(FastBounds, HeterozygoteCellErrorBoundsTheRoundingOfTheCells) {
  const double logTwo = std::log(2.0);
  std::mt19937_64 gen(9);
  std::uniform_real_distribution<double> inbreeding(-0.9, 0.999);
  std::uniform_real_distribution<double> nearOne(0.8, 1.25);
  for (int trial = 0; trial < 2000; ++trial) {
    const double lF = std::log(1 - inbreeding(gen));
    double magnitude = 0;
    std::int32_t carriers = 0;
    Real changes = 0, exact = 0;
    const int cells = 1 + trial % 50;
    for (int j = 0; j < cells; ++j) {
      const double pa = logUniform(gen, -40, 0), pb = logUniform(gen, -40, 0);
      const double paNew = trial % 2 ? pa * nearOne(gen) : logUniform(gen, -40, 0), pbNew = pb * nearOne(gen);
      const double La = std::log(pa), Lb = std::log(pb), LaNew = std::log(paNew), LbNew = std::log(pbNew);
      const double cell = La + logTwo + Lb + lF, cellNew = LaNew + logTwo + LbNew + lF;
      changes += static_cast<Real>(cellNew) - static_cast<Real>(cell);
      exact += lnRatio(pa, paNew) + lnRatio(pb, pbNew);
      magnitude += (2 * std::fabs(La) + logRatio(pa, paNew).bound) + (2 * std::fabs(Lb) + logRatio(pb, pbNew).bound);
      carriers += 2;
    }
    ASSERT_LE(std::fabs(changes - exact), heterozygoteCellError(magnitude, carriers, lF)) << trial;
  }
}

// Cells log(V) of doubles V, V': their changes add to the real sum of
// ln(V'/V) within logCellError.
TEST(FastBounds, LogCellErrorBoundsTheRoundingOfTheLibraryLog) {
  std::mt19937_64 gen(13);
  std::uniform_real_distribution<double> nearOne(0.9, 1.1);
  for (int trial = 0; trial < 2000; ++trial) {
    double absCells = 0, ratioBound = 0;
    Real changes = 0, exact = 0;
    const int cells = 1 + trial % 50;
    for (int j = 0; j < cells; ++j) {
      const double v = logUniform(gen, -1000, 0);
      const double vNew = trial % 2 ? v * nearOne(gen) : logUniform(gen, -1000, 0);
      changes += static_cast<Real>(std::log(vNew)) - static_cast<Real>(std::log(v));
      exact += lnRatio(v, vNew);
      absCells += std::fabs(std::log(v));
      ratioBound += logRatio(v, vNew).bound;
    }
    ASSERT_LE(std::fabs(changes - exact), logCellError(absCells, ratioBound)) << trial;
  }
}

TEST(FastBounds, SumEnclosureHoldsEveryValueWithinTheBound) {
  std::mt19937_64 gen(17);
  std::uniform_real_distribution<double> sign(-1, 1);
  for (int k = 0; k < 20000; ++k) {
    const double estimate = sign(gen) * logUniform(gen, -20, 40);
    const double error = k % 7 == 0 ? 0 : logUniform(gen, -60, 10);
    const double gamma = logUniform(gen, -53, -20), absBound = std::fabs(estimate) * logUniform(gen, 0, 8);
    const Real B = static_cast<Real>(gamma) * absBound + error;
    const Enclosure e = sumEnclosure(estimate, error, gamma, absBound);
    ASSERT_LE(e.lo, estimate - B) << k;
    ASSERT_GE(e.hi, estimate + B) << k;
  }
  // Beyond the range of doubles the ends are not finite, never wrong.
  const Enclosure huge = sumEnclosure(-DBL_MAX, 0, 0x1p-30, DBL_MAX);
  EXPECT_FALSE(std::isfinite(huge.lo));
}

TEST(FastBounds, SettlesSignOnlyWhenTheRealIntervalExcludesZero) {
  const double nan = NAN, inf = HUGE_VAL;
  const struct {
    double estimate, spread;
    bool settles;
  } cases[] = {
      {1, 0.5, true},       {-1, 0.5, true},       {1, 1, false},       {-1, 1, false},  {0, 0, false},
      {0x1p-1074, 0, true}, {-0x1p-1074, 0, true}, {nan, 0, false},     {1, nan, false}, {inf, 1, false},
      {-inf, 1, false},     {1, inf, false},       {-1, 0x1p-60, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(settlesSign(c.estimate, c.spread), c.settles) << c.estimate << " +- " << c.spread;
    EXPECT_EQ(settlesSignBetween(c.estimate - c.spread, c.estimate + c.spread), c.settles)
        << c.estimate << " +- " << c.spread;
  }
  // Where the sum rounds, the real ends still exclude 0 whenever it settles.
  std::mt19937_64 gen(19);
  std::uniform_real_distribution<double> sign(-1, 1);
  for (int k = 0; k < 20000; ++k) {
    const double estimate = sign(gen) * logUniform(gen, -60, 10);
    const double spread = std::fabs(estimate) * (1 + sign(gen) * logUniform(gen, -60, -1));
    if (!settlesSign(estimate, spread)) continue;
    const Real lo = static_cast<Real>(estimate) - spread, hi = static_cast<Real>(estimate) + spread;
    ASSERT_TRUE(lo > 0 || hi < 0) << std::hexfloat << estimate << " " << spread;
  }
}

}  // namespace
}  // namespace migrastat
