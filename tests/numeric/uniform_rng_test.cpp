#include "numeric/uniform_rng.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace migrastat {
namespace {

constexpr std::int64_t kModulus = 2147483647;
constexpr float kLargestDraw = 0x1.fffffcp-1f;  // 0.99999988079071044921875

// The same stream computed the plain way: the state advanced by an exact
// 64-bit product modulo 2^31 - 1 instead of Schrage's decomposition, and
// the table values it hands out recorded as integers.
struct PlainStream {
  std::int64_t state = 0;
  std::int64_t table[32] = {};
  std::int64_t taken = 0;

  static std::int64_t step(std::int64_t s) { return (s * 16807) % kModulus; }

  void fill(std::int64_t seedState) {
    state = ((seedState % kModulus) + kModulus) % kModulus;
    for (int j = 39; j >= 0; --j) {
      state = step(state);
      if (j < 32) table[j] = state;
    }
    taken = table[0];
  }
  std::int64_t next() {
    state = step(state);
    const int j = static_cast<int>(taken / 67108864);
    taken = table[j];
    table[j] = state;
    return taken;
  }
};

// The draw as the exact product of the taken value and the double scale,
// rounded once to single precision; needs an extended long double, whose
// 64-bit significand holds the product exactly.
bool haveExactProducts() { return std::numeric_limits<long double>::digits >= 64; }
float exactDraw(std::int64_t taken) {
  const long double product = static_cast<long double>(taken) * static_cast<long double>(4.656612875245797e-10);
  if (product > static_cast<long double>(0.99999988)) return kLargestDraw;
  return static_cast<float>(product);
}

std::vector<double> drawFive(UniformRng& rng) {
  std::vector<double> v;
  for (int k = 0; k < 5; ++k) v.push_back(nextUniform(rng));
  return v;
}

TEST(UniformRng, SeedTenGivesThePublishedDraws) {
  UniformRng rng;  // a fresh process: idum -10, table never filled
  ASSERT_EQ(rng.idum, -10);
  const double published[5] = {0.6684224009513855, 0.8341565132141113, 0.3457210958003998, 0.15999357402324677,
                               0.3608188331127167};
  const std::int32_t takenFirstTwo[2] = {1435426120, 1791337459};
  for (int k = 0; k < 5; ++k) {
    const float u = nextUniform(rng);
    EXPECT_EQ(u, static_cast<float>(published[k])) << "draw " << k + 1;
    EXPECT_NEAR(static_cast<double>(u), published[k], 1e-16) << "draw " << k + 1;
    if (k < 2) {
      EXPECT_EQ(rng.shuffleOutput, takenFirstTwo[k]) << "draw " << k + 1;
    }
  }
  EXPECT_EQ(rng.idum, 1106352968);
}

TEST(UniformRng, SamePositiveSeedRestartsTheStreamInTheSameProcess) {
  UniformRng rng;
  rng.idum = -10;
  const auto first = drawFive(rng);
  for (int k = 0; k < 100; ++k) nextUniform(rng);
  rng.idum = -10;  // what the next run with seed 10 stores
  EXPECT_EQ(drawFive(rng), first);
}

TEST(UniformRng, SeedZeroStartsFromStateOneEveryTime) {
  UniformRng one;
  one.idum = -1;
  const auto fromOne = drawFive(one);

  UniformRng rng;
  rng.idum = 0;
  EXPECT_EQ(drawFive(rng), fromOne);
  rng.idum = 0;
  EXPECT_EQ(drawFive(rng), fromOne);
}

TEST(UniformRng, NegativeSeedStartsFromOneThenContinuesTheLeftTable) {
  // Seed -5 stores idum = 5. In a fresh process the table was never filled,
  // so the first draw fills it from state 1.
  UniformRng one;
  one.idum = -1;
  const auto fromOne = drawFive(one);

  UniformRng rng;
  rng.idum = 5;
  EXPECT_EQ(drawFive(rng), fromOne);

  // A second run with the same seed does not refill: state 5 with the table
  // and the taken value that the first run left.
  PlainStream plain;
  plain.fill(1);
  for (int k = 0; k < 5; ++k) plain.next();
  plain.state = 5;
  rng.idum = 5;
  for (int k = 0; k < 50; ++k) {
    const std::int64_t taken = plain.next();
    nextUniform(rng);
    ASSERT_EQ(rng.shuffleOutput, taken) << "draw " << k + 1;
    ASSERT_EQ(rng.idum, plain.state) << "draw " << k + 1;
  }
  EXPECT_NE(drawFive(rng), fromOne);
}

TEST(UniformRng, StreamsMatchThePlainModularComputation) {
  // Seed s stores idum = -s; the seed -2^31 wraps onto itself, and -2^31 is
  // congruent to -1, that is to 2^31 - 2, modulo 2^31 - 1.
  struct Case {
    std::int32_t idum;
    std::int64_t plainState;
  };
  const Case cases[] = {{-10, 10},
                        {-1, 1},
                        {-12345, 12345},
                        {-2147483646, 2147483646},
                        {std::numeric_limits<std::int32_t>::min(), 2147483646}};
  for (const Case& c : cases) {
    UniformRng rng;
    rng.idum = c.idum;
    PlainStream plain;
    plain.fill(c.plainState);
    for (int k = 0; k < 20000; ++k) {
      const std::int64_t taken = plain.next();
      const float u = nextUniform(rng);
      ASSERT_EQ(rng.shuffleOutput, taken) << "idum " << c.idum << ", draw " << k + 1;
      ASSERT_EQ(rng.idum, plain.state) << "idum " << c.idum << ", draw " << k + 1;
      if (haveExactProducts()) {
        ASSERT_EQ(u, exactDraw(taken)) << "idum " << c.idum << ", draw " << k + 1;
      }
      ASSERT_GT(u, 0.0f);
      ASSERT_LT(u, 1.0f);
    }
  }
}

TEST(UniformRng, SeedMinus2147483648IsDefinedAndReproducible) {
  UniformRng a;
  a.idum = std::numeric_limits<std::int32_t>::min();
  const auto first = drawFive(a);
  UniformRng b;
  b.idum = -2147483646;  // the same residue
  EXPECT_EQ(drawFive(b), first);
  a.idum = std::numeric_limits<std::int32_t>::min();
  EXPECT_EQ(drawFive(a), first);
}

TEST(ScaleToUnit, RoundsTheExactProductOnceToSinglePrecision) {
  if (!haveExactProducts()) GTEST_SKIP() << "long double cannot hold the exact product here";
  auto check = [](std::int64_t n) {
    ASSERT_EQ(scaleToUnit(static_cast<std::int32_t>(n)), exactDraw(n)) << "n = " << n;
  };
  for (std::int64_t n = 1; n <= (1 << 20); ++n) check(n);
  for (std::int64_t n = kModulus - (1 << 20); n < kModulus; ++n) check(n);
  for (std::int64_t n = 1; n < kModulus; n += 997) check(n);
}

TEST(ScaleToUnit, StaysBelowOneAndClampsAtTheLargestDraw) {
  EXPECT_EQ(scaleToUnit(2147483646), kLargestDraw);
  // Just above the limit 1 - 1.2e-7, where rounding alone would give
  // 1 - 2^-24 or even 1.
  EXPECT_EQ(scaleToUnit(2147483583), kLargestDraw);
  EXPECT_EQ(scaleToUnit(2147483390), kLargestDraw);
  for (std::int32_t n = 2147483647 - 4096; n < 2147483647; ++n) {
    ASSERT_LE(scaleToUnit(n), kLargestDraw) << n;
  }
  EXPECT_GT(scaleToUnit(1), 0.0f);
  EXPECT_EQ(static_cast<double>(kLargestDraw), 0.99999988079071044921875);
}

}  // namespace
}  // namespace migrastat
