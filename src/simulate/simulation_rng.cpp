/*
 * Builds normal, gamma, Dirichlet and categorical variates on uniform, which takes one engine
 * output per call. dirichlet draws through logGamma, which draws through normal. Rejection loops
 * make the number of outputs used vary, so adding, dropping or reordering a draw changes what
 * follows it for a given seed.
 */
#include "simulate/simulation_rng.h"

#include <cmath>

namespace migrastat::simulate {

double SimulationRng::uniform() {
  // The top 53 bits, centred in their interval: never 0, never 1.
  return (static_cast<double>(engine_() >> 11) + 0.5) * 0x1.0p-53;
}

double SimulationRng::normal() {
  double u, v, s;
  do {
    u = 2 * uniform() - 1;
    v = 2 * uniform() - 1;
    s = u * u + v * v;
  } while (s >= 1 || s == 0);
  // The second variate of the pair is dropped, so no state but the engine's carries over between
  // calls.
  return u * std::sqrt(-2 * std::log(s) / s);
}

double SimulationRng::logGamma(double shape) {
  if (shape < 1) {
    // Gamma(a) = Gamma(a + 1) * U^(1/a), taken in logs.
    const double boosted = logGamma(shape + 1);
    return boosted + std::log(uniform()) / shape;
  }
  // Marsaglia and Tsang's squeeze method.
  const double d = shape - 1.0 / 3.0;
  const double c = 1 / std::sqrt(9 * d);
  for (;;) {
    const double x = normal();
    double v = 1 + c * x;
    if (v <= 0) continue;
    v = v * v * v;
    const double u = uniform();
    const double x2 = x * x;
    if (u < 1 - 0.0331 * x2 * x2) return std::log(d * v);
    if (std::log(u) < 0.5 * x2 + d * (1 - v + std::log(v))) return std::log(d * v);
  }
}

std::vector<double> SimulationRng::dirichlet(const std::vector<double>& alpha) {
  std::vector<double> logs(alpha.size());
  double largest = -HUGE_VAL;
  for (std::size_t k = 0; k < alpha.size(); ++k) {
    logs[k] = logGamma(alpha[k]);
    if (logs[k] > largest) largest = logs[k];
  }
  double total = 0;
  for (double& y : logs) {
    // Subtracting the largest log makes the largest term exp(0) = 1, so total is at least 1 even
    // when other terms underflow.
    y = std::exp(y - largest);
    total += y;
  }
  for (double& y : logs) y /= total;
  return logs;
}

int SimulationRng::categorical(const std::vector<double>& weights) {
  double total = 0;
  for (double w : weights) total += w;
  const double u = uniform() * total;
  double cumulative = 0;
  // Stays -1 when no weight is positive; callers use the result as an index, so one must be.
  int last = -1;
  for (std::size_t k = 0; k < weights.size(); ++k) {
    if (weights[k] <= 0) continue;
    cumulative += weights[k];
    last = static_cast<int>(k);
    if (u < cumulative) return last;
  }
  // Rounding can leave u at or above the last partial sum.
  return last;
}

}  // namespace migrastat::simulate
