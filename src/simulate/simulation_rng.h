#pragma once
// The simulator's own seeded stream and its variates.
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace migrastat::simulate {

// The simulator's own seeded stream. The engine of std::mt19937_64 is fixed
// bit for bit by the language, unlike the std:: distributions, so every
// variate below is built from its raw 64-bit output and the same seed gives
// the same data set with any standard library.
class SimulationRng {
 public:
  explicit SimulationRng(std::uint64_t seed) : engine_(seed) {}

  std::uint64_t nextBits() { return engine_(); }
  // Uniform on the open interval (0, 1), 53 bits.
  double uniform();
  // Standard normal, polar method.
  double normal();
  // Natural log of a Gamma(shape, 1) variate; in logs so that shapes far
  // below 1 neither underflow to 0 nor lose the small variates' precision.
  double logGamma(double shape);
  // Gamma(shape, 1) variate.
  double gamma(double shape) { return std::exp(logGamma(shape)); }
  // Dirichlet variate with the given concentrations, all of them positive.
  std::vector<double> dirichlet(const std::vector<double>& alpha);
  // Index k drawn with probability weights[k] / sum of the weights.
  int categorical(const std::vector<double>& weights);

 private:
  std::mt19937_64 engine_;
};

}  // namespace migrastat::simulate
