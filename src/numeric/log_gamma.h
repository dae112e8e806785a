#pragma once
// The logarithm of the gamma function.

namespace migrastat {

// ln Gamma(x) for x > 0 by the six-term Lanczos series (gamma = 5). Callers
// pass a count plus one, which single precision holds exactly.
double logGamma(float x);

}  // namespace migrastat
