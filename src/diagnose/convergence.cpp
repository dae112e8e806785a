#include "diagnose/convergence.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <numeric>

#include "diagnose/normal_quantile.h"

namespace migrastat::diagnose {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Means and variances are summed in long double and the mean corrected by a
// second pass, so that they agree with the reference computations to the
// last digits or so.
double meanOf(const std::vector<double>& x) {
  long double s = 0;
  for (const double v : x) s += v;
  s /= static_cast<long double>(x.size());
  if (std::isfinite(static_cast<double>(s))) {
    long double t = 0;
    for (const double v : x) t += v - s;
    s += t / static_cast<long double>(x.size());
  }
  return static_cast<double>(s);
}

// Sample variance (denominator n - 1) around a given centre.
double varianceAround(const std::vector<double>& x, double centre) {
  long double s = 0;
  for (const double v : x) s += (static_cast<long double>(v) - centre) * (static_cast<long double>(v) - centre);
  return static_cast<double>(s / static_cast<long double>(x.size() - 1));
}

double varianceOf(const std::vector<double>& x) { return varianceAround(x, meanOf(x)); }

std::vector<double> pooled(const ChainDraws& draws) {
  std::vector<double> all;
  for (const std::vector<double>& chain : draws) all.insert(all.end(), chain.begin(), chain.end());
  return all;
}

// A statistic is not computed from non-finite draws, or from draws that do
// not vary.
bool notComputable(const ChainDraws& draws) {
  double lo = std::numeric_limits<double>::infinity(), hi = -lo;
  for (const std::vector<double>& chain : draws)
    for (const double v : chain) {
      if (!std::isfinite(v)) return true;
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
  return !(std::fabs(hi - lo) >= DBL_EPSILON);
}

// Each chain cut into its first and second half; of an odd number of draws
// the middle one belongs to neither.
ChainDraws splitChains(const ChainDraws& draws) {
  const std::size_t n = draws.front().size();
  if (n == 1) return draws;
  const std::size_t half = n / 2;
  ChainDraws split;
  for (const std::vector<double>& chain : draws) {
    split.emplace_back(chain.begin(), chain.begin() + half);
    split.emplace_back(chain.end() - half, chain.end());
  }
  return split;
}

// Ranks of the pooled draws (ties get their average rank), mapped to normal
// scores by the quantile of (r - 3/8) / (S + 1/4). Infinite draws are ranked
// like any other; a not-a-number makes every score not-a-number.
ChainDraws rankNormalise(const ChainDraws& draws) {
  const std::vector<double> all = pooled(draws);
  if (std::any_of(all.begin(), all.end(), [](double v) { return std::isnan(v); })) {
    ChainDraws z = draws;
    for (std::vector<double>& chain : z) std::fill(chain.begin(), chain.end(), kNaN);
    return z;
  }
  const std::size_t total = all.size();
  std::vector<std::size_t> order(total);
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return all[a] < all[b]; });
  std::vector<double> score(total);
  const double denominator = static_cast<double>(total) - 2.0 * 0.375 + 1.0;
  for (std::size_t first = 0; first < total;) {
    std::size_t last = first;
    while (last + 1 < total && all[order[last + 1]] == all[order[first]]) ++last;
    const double rank = (static_cast<double>(first + 1) + static_cast<double>(last + 1)) / 2.0;
    const double z = normalQuantile((rank - 0.375) / denominator);
    for (std::size_t k = first; k <= last; ++k) score[order[k]] = z;
    first = last + 1;
  }
  ChainDraws z = draws;
  std::size_t k = 0;
  for (std::vector<double>& chain : z)
    for (double& v : chain) v = score[k++];
  return z;
}

double medianOf(std::vector<double> x) {
  std::sort(x.begin(), x.end());
  const std::size_t n = x.size();
  return n % 2 ? x[n / 2] : (x[n / 2 - 1] + x[n / 2]) / 2.0;
}

ChainDraws folded(const ChainDraws& draws) {
  const double centre = medianOf(pooled(draws));
  ChainDraws f = draws;
  for (std::vector<double>& chain : f)
    for (double& v : chain) v = std::fabs(v - centre);
  return f;
}

// In-place radix-2 transform; size a power of two. The inverse is unscaled.
void fourier(std::vector<std::complex<double>>& a, bool inverse) {
  const std::size_t n = a.size();
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (std::size_t len = 2; len <= n; len <<= 1) {
    const double angle = 2.0 * std::numbers::pi / static_cast<double>(len) * (inverse ? 1.0 : -1.0);
    for (std::size_t start = 0; start < n; start += len)
      for (std::size_t k = 0; k < len / 2; ++k) {
        // Each twiddle from its own angle: products of twiddles drift.
        const std::complex<double> w = std::polar(1.0, angle * static_cast<double>(k));
        const std::complex<double> u = a[start + k], v = a[start + k + len / 2] * w;
        a[start + k] = u + v;
        a[start + k + len / 2] = u - v;
      }
  }
}

// Autocovariances at lags 0 .. n-1 with denominator n, by the transform of
// the centred draws padded to twice their length or more (no wrap-around).
std::vector<double> autocovariance(const std::vector<double>& x) {
  const std::size_t n = x.size();
  const double variance = varianceOf(x);
  if (variance == 0) return std::vector<double>(n, 0.0);
  std::size_t size = 1;
  while (size < 2 * n) size <<= 1;
  const double centre = meanOf(x);
  std::vector<std::complex<double>> a(size);
  for (std::size_t i = 0; i < n; ++i) a[i] = x[i] - centre;
  fourier(a, false);
  for (std::complex<double>& c : a) c = std::norm(c);
  fourier(a, true);
  std::vector<double> acov(n);
  const double scale = variance * static_cast<double>(n - 1) / static_cast<double>(n) / a[0].real();
  for (std::size_t lag = 0; lag < n; ++lag) acov[lag] = a[lag].real() * scale;
  return acov;
}

std::vector<double> chainMeans(const ChainDraws& draws) {
  std::vector<double> means;
  for (const std::vector<double>& chain : draws) means.push_back(meanOf(chain));
  return means;
}

}  // namespace

double basicRhat(const ChainDraws& draws) {
  if (notComputable(draws)) return kNaN;
  const double n = static_cast<double>(draws.front().size());
  const std::vector<double> means = chainMeans(draws);
  double within = 0;
  for (std::size_t c = 0; c < draws.size(); ++c) within += varianceAround(draws[c], means[c]);
  within /= static_cast<double>(draws.size());
  const double between = n * varianceOf(means);
  return std::sqrt((between / within + n - 1) / n);
}

double basicEss(const ChainDraws& draws) {
  const std::size_t chains = draws.size();
  const std::size_t n = draws.front().size();
  if (n < 3 || notComputable(draws)) return kNaN;
  std::vector<double> acov(n, 0.0);
  for (const std::vector<double>& chain : draws) {
    const std::vector<double> a = autocovariance(chain);
    for (std::size_t lag = 0; lag < n; ++lag) acov[lag] += a[lag];
  }
  for (double& a : acov) a /= static_cast<double>(chains);
  const double nd = static_cast<double>(n);
  const double meanVar = acov[0] * nd / (nd - 1);
  double varPlus = meanVar * (nd - 1) / nd;
  if (chains > 1) varPlus += varianceOf(chainMeans(draws));

  // Autocorrelations summed in pairs while a pair stays positive (Geyer's
  // initial positive sequence), then made monotone.
  const auto rhoAt = [&](std::size_t lag) { return 1 - (meanVar - acov[lag]) / varPlus; };
  std::vector<double> rho(n, 0.0);
  std::ptrdiff_t t = 0;
  double even = 1, odd = rhoAt(1);
  rho[0] = even;
  rho[1] = odd;
  const std::ptrdiff_t last = static_cast<std::ptrdiff_t>(n) - 5;
  while (t < last && !std::isnan(even + odd) && even + odd > 0) {
    t += 2;
    even = rhoAt(t);
    odd = rhoAt(t + 1);
    if (even + odd >= 0) {
      rho[t] = even;
      rho[t + 1] = odd;
    }
  }
  const std::ptrdiff_t maxT = t;
  if (even > 0) rho[maxT] = even;
  for (t = 2; t <= maxT - 2; t += 2)
    if (rho[t] + rho[t + 1] > rho[t - 2] + rho[t - 1]) rho[t] = rho[t + 1] = (rho[t - 2] + rho[t - 1]) / 2;

  // With no pair summed (chains under six draws) the lag-0 term still
  // counts once in the sum, as in the reference implementation: the
  // estimate is then half the number of draws.
  double sum = maxT == 0 ? rho[0] : 0.0;
  for (std::ptrdiff_t k = 0; k < maxT; ++k) sum += rho[k];
  const double draws_ = static_cast<double>(chains * n);
  // Antithetic chains could give a tiny tau; the bound keeps the estimate
  // at most S log10(S).
  const double tau = std::max(-1 + 2 * sum + rho[maxT], 1 / std::log10(draws_));
  return draws_ / tau;
}

double sortedQuantile(const std::vector<double>& sorted, double p) {
  const std::size_t n = sorted.size();
  const double index = static_cast<double>(n - 1) * p;  // 0-based
  const std::size_t lo = static_cast<std::size_t>(std::floor(index));
  const std::size_t hi = static_cast<std::size_t>(std::ceil(index));
  const double q = sorted[lo];
  if (index > static_cast<double>(lo) && sorted[hi] != q) {
    const double h = index - static_cast<double>(lo);
    return (1 - h) * q + h * sorted[hi];
  }
  return q;
}

double rhat(const ChainDraws& draws) {
  const double bulk = basicRhat(rankNormalise(splitChains(draws)));
  const double tail = basicRhat(rankNormalise(splitChains(folded(draws))));
  return std::isnan(bulk) || std::isnan(tail) ? kNaN : std::max(bulk, tail);
}

double essBulk(const ChainDraws& draws) { return basicEss(rankNormalise(splitChains(draws))); }

double essQuantile(const ChainDraws& draws, double p) {
  if (notComputable(draws)) return kNaN;
  std::vector<double> all = pooled(draws);
  std::sort(all.begin(), all.end());
  const double q = sortedQuantile(all, p);
  ChainDraws indicator = draws;
  for (std::vector<double>& chain : indicator)
    for (double& v : chain) v = v <= q ? 1.0 : 0.0;
  return basicEss(splitChains(indicator));
}

double essTail(const ChainDraws& draws) {
  const double low = essQuantile(draws, 0.05), high = essQuantile(draws, 0.95);
  return std::isnan(low) || std::isnan(high) ? kNaN : std::min(low, high);
}

QuantitySummary summarise(const ChainDraws& draws) {
  QuantitySummary s{};
  std::vector<double> all = pooled(draws);
  s.mean = meanOf(all);
  const bool anyNaN = std::any_of(all.begin(), all.end(), [](double v) { return std::isnan(v); });
  s.sd = all.size() > 1 && !anyNaN ? std::sqrt(varianceAround(all, s.mean)) : kNaN;
  if (anyNaN) {
    s.q025 = s.q975 = kNaN;
  } else {
    std::sort(all.begin(), all.end());
    s.q025 = sortedQuantile(all, 0.025);
    s.q975 = sortedQuantile(all, 0.975);
  }
  s.rhat = rhat(draws);
  s.essBulk = essBulk(draws);
  s.essTail = essTail(draws);
  return s;
}

}  // namespace migrastat::diagnose
