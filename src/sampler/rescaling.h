#pragma once
// How a move shares out what one changed entry leaves to the others of its
// set: a locus's allele frequencies, a column of migration rates.
#include <cmath>

namespace migrastat {

// The share of one of `others` entries after a proposal left `remainder` for
// them all, in proportion to its current value within their current `sum`.
// An all-zero group is shared out evenly; a small sum is divided in logarithms.
inline double rescaledShare(double current, double remainder, double sum, int others) {
  if (sum == 0) return remainder / others;
  // remainder * current first, then / sum: the published chains round in this order.
  if (sum >= 0.05) return remainder * current / sum;
  return std::exp(std::log(current) + std::log(remainder) - std::log(sum));
}

}  // namespace migrastat
