#pragma once
// Convergence diagnostics of several MCMC chains of one quantity, as defined
// by Vehtari, Gelman, Simpson, Carpenter and Buerkner (2021, Bayesian
// Analysis 16:667): rank-normalised split R-hat and bulk and tail effective
// sample sizes. A statistic that cannot be computed (a constant quantity,
// not-a-number or infinite draws, chains too short) is NaN.
#include <vector>

namespace migrastat::diagnose {

// draws[chain][iteration]; every chain of one length, at least one draw.
using ChainDraws = std::vector<std::vector<double>>;

struct QuantitySummary {
  double mean;
  double sd;
  double q025;  // 2.5% and 97.5% quantiles of the pooled draws (linear
  double q975;  // interpolation between order statistics, R's type 7)
  double rhat;
  double essBulk;
  double essTail;
};

// The larger of the bulk and the folded rank-normalised split R-hat.
double rhat(const ChainDraws& draws);
// The effective sample size of the rank-normalised split chains.
double essBulk(const ChainDraws& draws);
// The smaller effective sample size of the 5% and 95% quantile indicators.
double essTail(const ChainDraws& draws);
// The effective sample size of the indicator draw <= the pooled p-quantile.
double essQuantile(const ChainDraws& draws, double p);
// R-hat and effective sample size of the draws as they are (no split, no
// ranks): the building blocks of the statistics above.
double basicRhat(const ChainDraws& draws);
double basicEss(const ChainDraws& draws);

// Type-7 quantile of values sorted ascending.
double sortedQuantile(const std::vector<double>& sorted, double p);

QuantitySummary summarise(const ChainDraws& draws);

}  // namespace migrastat::diagnose
