#include "diagnose/normal_quantile.h"

#include <cmath>
#include <limits>
#include <numbers>

namespace migrastat::diagnose {
namespace {

// Lower-tail quantile, 0 < p <= 0.5: a rough start refined by Halley steps
// on the normal distribution function written with erfc, which keeps its
// relative accuracy far into the tail.
double lowerQuantile(double p) {
  // Abramowitz and Stegun 26.2.23, absolute error below 4.5e-4.
  const double t = std::sqrt(-2.0 * std::log(p));
  double x = -(t - (2.515517 + t * (0.802853 + t * 0.010328)) / (1.0 + t * (1.432788 + t * (0.189269 + t * 0.001308))));
  for (int step = 0; step < 6; ++step) {
    const double e = 0.5 * std::erfc(-x / std::numbers::sqrt2) - p;
    const double u = e * std::sqrt(2.0 * std::numbers::pi) * std::exp(0.5 * x * x);
    const double next = x - u / (1.0 + 0.5 * x * u);
    const bool settled = std::fabs(next - x) <= 1e-17 * std::fabs(x);
    x = next;
    if (settled) break;
  }
  return x;
}

}  // namespace

double normalQuantile(double p) {
  if (std::isnan(p) || p < 0 || p > 1) return std::numeric_limits<double>::quiet_NaN();
  if (p == 0) return -std::numeric_limits<double>::infinity();
  if (p == 1) return std::numeric_limits<double>::infinity();
  if (p == 0.5) return 0.0;
  // 1 - p is exact for p >= 0.5, so the upper half mirrors the lower one.
  return p < 0.5 ? lowerQuantile(p) : -lowerQuantile(1.0 - p);
}

}  // namespace migrastat::diagnose
