#include "simulate/simulation_rng.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace migrastat::simulate {
namespace {

struct Moments {
  double mean = 0, variance = 0;
};

template <typename Draw>
Moments moments(int n, Draw draw) {
  double sum = 0, sumSq = 0;
  for (int k = 0; k < n; ++k) {
    const double x = draw();
    sum += x;
    sumSq += x * x;
  }
  const double mean = sum / n;
  return {mean, sumSq / n - mean * mean};
}

TEST(SimulationRng, UniformsStayInsideTheOpenInterval) {
  SimulationRng rng(3);
  double lowest = 1, highest = 0;
  for (int k = 0; k < 100000; ++k) {
    const double u = rng.uniform();
    lowest = std::min(lowest, u);
    highest = std::max(highest, u);
  }
  EXPECT_GT(lowest, 0);
  EXPECT_LT(highest, 1);
  EXPECT_LT(lowest, 1e-3);
  EXPECT_GT(highest, 1 - 1e-3);
}

// Gamma(a, 1) has mean a and variance a; shapes below 1 take the boosted
// path, which must not bias the small variates.
TEST(SimulationRng, GammaVariatesHaveMeanAndVarianceOfTheShape) {
  SimulationRng rng(11);
  const int n = 200000;
  for (double shape : {0.05, 0.3, 1.0, 4.5}) {
    const Moments m = moments(n, [&] { return rng.gamma(shape); });
    // Standard error of the mean is sqrt(a / n); of the variance roughly
    // sqrt((6a + 2a^2) / n) for the fourth moment of a gamma.
    EXPECT_NEAR(m.mean, shape, 5 * std::sqrt(shape / n)) << "shape " << shape;
    EXPECT_NEAR(m.variance, shape, 5 * std::sqrt((6 * shape + 2 * shape * shape) / n)) << "shape " << shape;
  }
}

TEST(SimulationRng, LogGammaOfATinyShapeStaysFinite) {
  SimulationRng rng(5);
  for (int k = 0; k < 1000; ++k) EXPECT_TRUE(std::isfinite(rng.logGamma(1e-4)));
}

// Dirichlet(c * p) has mean p and variance p (1 - p) / (c + 1): with
// c = (1 - fst) / fst that variance is fst * p * (1 - p).
TEST(SimulationRng, DirichletComponentsHaveTheExpectedMeanAndVariance) {
  SimulationRng rng(7);
  const std::vector<double> p = {0.6, 0.3, 0.08, 0.02};
  const double fst = 0.2, c = (1 - fst) / fst;
  std::vector<double> alpha;
  for (double x : p) alpha.push_back(c * x);
  const int n = 100000;
  std::vector<double> sum(p.size()), sumSq(p.size());
  for (int k = 0; k < n; ++k) {
    const std::vector<double> d = rng.dirichlet(alpha);
    double total = 0;
    for (std::size_t a = 0; a < p.size(); ++a) {
      sum[a] += d[a];
      sumSq[a] += d[a] * d[a];
      total += d[a];
    }
    ASSERT_NEAR(total, 1, 1e-12);
  }
  for (std::size_t a = 0; a < p.size(); ++a) {
    const double mean = sum[a] / n, variance = sumSq[a] / n - mean * mean;
    const double expected = fst * p[a] * (1 - p[a]);
    EXPECT_NEAR(mean, p[a], 5 * std::sqrt(expected / n)) << "allele " << a;
    EXPECT_NEAR(variance, expected, 0.03 * expected) << "allele " << a;
  }
}

TEST(SimulationRng, CategoricalDrawsFollowTheWeightsAndSkipZeroWeights) {
  SimulationRng rng(13);
  const std::vector<double> weights = {0.5, 0, 2, 1.5};  // sum 4, not normalised
  std::vector<int> counts(weights.size());
  const int n = 400000;
  for (int k = 0; k < n; ++k) ++counts[static_cast<std::size_t>(rng.categorical(weights))];
  EXPECT_EQ(counts[1], 0);
  for (std::size_t k : {0u, 2u, 3u}) {
    const double p = weights[k] / 4;
    EXPECT_NEAR(counts[k], n * p, 5 * std::sqrt(n * p * (1 - p))) << "category " << k;
  }
}

// The stream is built from the engine's raw bits, which the language fixes:
// these values must come out on every machine.
TEST(SimulationRng, SameSeedGivesTheSameStreamEverywhere) {
  SimulationRng rng(1);
  // mt19937_64 seeded with 1: first output 2469588189546311528.
  EXPECT_EQ(rng.nextBits(), 2469588189546311528ULL);
  SimulationRng again(1);
  again.nextBits();
  EXPECT_EQ(rng.uniform(), again.uniform());
  EXPECT_EQ(rng.gamma(0.7), again.gamma(0.7));
}

}  // namespace
}  // namespace migrastat::simulate
