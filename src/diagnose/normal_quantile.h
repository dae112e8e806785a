#pragma once
// The standard normal quantile, for the rank-normalised diagnostics.

namespace migrastat::diagnose {

// The standard normal quantile for 0 < p < 1 (minus and plus infinity at 0
// and 1), accurate to a few units in the last place.
double normalQuantile(double p);

}  // namespace migrastat::diagnose
