#pragma once
// The acceptance tests of the moves, on an exact difference or on a bounded
// estimate of it.
#include <cmath>

#include "model/likelihood_tables.h"
#include "numeric/fast_bounds.h"
#include "numeric/uniform_source.h"

namespace migrastat {

// The two forms of the acceptance test of the moves, on their statistic d:
//   Strict:  accepted = d > 0 || draw <= exp(d)
//   NotLess: accepted = d >= 0 || exp(d) > draw
// The draw is taken only when the first clause fails.
enum class AcceptanceTest { Strict, NotLess };

// The acceptance test when the move knows d only to lie in the real interval
// [estimate - spread, estimate + spread]; exactD() forms d as the
// straightforward move does and is called only when the interval leaves the
// outcome open. The outcome, and whether a uniform is drawn, are those of the
// test on the exact d. exactUsed tells whether exactD ran.
//
// Why the interval decides correctly (u = 2^-53; a comparison of two doubles
// is exact, and rounding is monotone, so fl(x +- y) keeps the sign of x +- y):
// - estimate > spread: d > 0, so both forms accept without a draw.
// - fl(estimate + spread) < 0: then estimate + spread < 0, so d < 0 and both
//   forms draw. Let a <= d <= b be the ends of the interval. The library exp
//   is within 1 ulp (2u relative) of e^x for results in the normal range, so
//   exp(d) lies in [e^a (1 - 2u), e^b (1 + 2u)]. Forming a and b rounds them
//   by at most u|x| <= 746u for |x| <= 746 (beyond, e^x is below the normal
//   range and handled by the floor below), which moves e^x by a factor within
//   1 +- 9e-14; with exp's own 2u and the 1 +- 2^-40 applied here (2^-40 is
//   about 9.1e-13), lo <= e^a (1 - 2u) and hi >= e^b (1 + 2u). Results below
//   2^-1000 are treated as 0 (lo) and 2^-999 (hi), which bound exp(d) there
//   whatever its rounding.
//   Strict accepts when draw <= lo and rejects when draw > hi; NotLess accepts
//   when lo > draw and rejects when hi <= draw. Otherwise exactD decides, on
//   the same draw.
// - otherwise, and whenever estimate or spread is not finite, exactD decides
//   before anything is drawn.
// Whether a draw, taken because d < 0 is certain, settles the test for d in
// [estimate - spread, estimate + spread] (see metropolisAccepts for why the
// bounds hold); accepted is then the outcome.
inline bool drawSettles(AcceptanceTest test, double draw, double estimate, double spread, bool& accepted) {
  if (!std::isfinite(estimate) || !std::isfinite(spread)) return false;
  double lo = std::exp(estimate - spread) * (1 - 0x1p-40);
  double hi = std::exp(estimate + spread) * (1 + 0x1p-40);
  if (lo < 0x1p-1000) lo = 0;
  if (hi < 0x1p-1000) hi = 0x1p-999;
  const bool strict = test == AcceptanceTest::Strict;
  if (strict ? draw <= lo : lo > draw) {
    accepted = true;
    return true;
  }
  if (strict ? draw > hi : hi <= draw) {
    accepted = false;
    return true;
  }
  return false;
}

template <class ExactD>
bool metropolisAccepts(UniformSource& uniforms, GenotypeSumTracker& tracker, AcceptanceTest test, double estimate,
                       double spread, ExactD exactD, bool& exactUsed) {
  const bool strict = test == AcceptanceTest::Strict;
  ++tracker.decisions;
  exactUsed = false;
  if (std::isfinite(estimate) && std::isfinite(spread)) {
    if (estimate > spread) return true;
    if (estimate + spread < 0) {
      const double draw = uniforms.draw();
      bool accepted;
      if (drawSettles(test, draw, estimate, spread, accepted)) return accepted;
      ++tracker.fallbacks;
      exactUsed = true;
      const double d = exactD();
      return strict ? draw <= std::exp(d) : std::exp(d) > draw;
    }
  }
  ++tracker.fallbacks;
  exactUsed = true;
  const double d = exactD();
  if (strict) return d > 0 || uniforms.draw() <= std::exp(d);
  return d >= 0 || std::exp(d) > uniforms.draw();
}

// The same test in two stages: first on a coarse interval [coarse -
// coarseSpread, coarse + coarseSpread] that holds d and is cheap to form, then,
// when that leaves the outcome open, on the interval refine(estimate, spread)
// forms, then on exactD(). Each stage decides only what the exact d would
// decide, so the outcome and whether a uniform is drawn are those of the test
// on d; a draw taken because the coarse interval lies below 0 is kept for the
// later stages (any interval holding d bounds exp(d)).
template <class Refine, class ExactD>
bool metropolisAcceptsRefined(UniformSource& uniforms, GenotypeSumTracker& tracker, AcceptanceTest test, double coarse,
                              double coarseSpread, Refine refine, ExactD exactD, bool& exactUsed) {
  if (std::isfinite(coarse) && std::isfinite(coarseSpread)) {
    if (coarse > coarseSpread) {
      ++tracker.decisions;
      ++tracker.coarseDecisions;
      exactUsed = false;
      return true;
    }
    if (coarse + coarseSpread < 0) {
      ++tracker.decisions;
      exactUsed = false;
      const double draw = uniforms.draw();
      bool accepted;
      if (drawSettles(test, draw, coarse, coarseSpread, accepted)) {
        ++tracker.coarseDecisions;
        return accepted;
      }
      double estimate = 0, spread = 0;
      refine(estimate, spread);
      if (drawSettles(test, draw, estimate, spread, accepted)) return accepted;
      ++tracker.fallbacks;
      exactUsed = true;
      const double d = exactD();
      return test == AcceptanceTest::Strict ? draw <= std::exp(d) : std::exp(d) > draw;
    }
  }
  double estimate = 0, spread = 0;
  refine(estimate, spread);
  return metropolisAccepts(uniforms, tracker, test, estimate, spread, exactD, exactUsed);
}

// The test on a d known exactly, for a proposal that changed no cell.
inline bool metropolisOnExact(UniformSource& uniforms, GenotypeSumTracker& tracker, AcceptanceTest test, double d) {
  ++tracker.decisions;
  ++tracker.unchangedDecisions;
  if (test == AcceptanceTest::Strict) return d > 0 || uniforms.draw() <= std::exp(d);
  return d >= 0 || std::exp(d) > uniforms.draw();
}

// The tests of a heated chain (ChainContext::beta < 1). There d = outer(X):
// X is the untempered change of the log-likelihoods exactly as the
// straightforward move forms it (a double), and outer multiplies it by beta
// and adds the terms that are not heated, in floating point. The move knows X
// to lie in the real interval [estimate - spread, estimate + spread] (the
// spread it forms for the untempered d covers X as well: it bounds the same
// roundings plus those of the terms outer adds).
//
// temperedInterval gives doubles lo <= d <= hi without any further error
// analysis: nextafter(fl(estimate - spread), -inf) <= estimate - spread <= X
// (round to nearest moves a result by at most half the gap below it, and the
// step down is at least that gap), likewise above; and outer is a
// non-decreasing function of its argument, since multiplying by beta > 0 and
// adding a double are non-decreasing and so is rounding. So outer(lo') <=
// outer(X) = d <= outer(hi').
template <class Outer>
void temperedInterval(double estimate, double spread, Outer outer, double& lo, double& hi) {
  lo = outer(std::nextafter(estimate - spread, -HUGE_VAL));
  hi = outer(std::nextafter(estimate + spread, HUGE_VAL));
}

// Whether a draw, taken because d < 0 is certain, settles the test for d in
// [a, b] (doubles): as drawSettles, with no rounding in forming the ends.
inline bool drawSettlesBetween(AcceptanceTest test, double draw, double a, double b, bool& accepted) {
  if (!std::isfinite(a) || !std::isfinite(b)) return false;
  double lo = std::exp(a) * (1 - 0x1p-40);
  double hi = std::exp(b) * (1 + 0x1p-40);
  if (lo < 0x1p-1000) lo = 0;
  if (hi < 0x1p-1000) hi = 0x1p-999;
  const bool strict = test == AcceptanceTest::Strict;
  if (strict ? draw <= lo : lo > draw) {
    accepted = true;
    return true;
  }
  if (strict ? draw > hi : hi <= draw) {
    accepted = false;
    return true;
  }
  return false;
}

// metropolisAccepts for d known to lie in [lo, hi] (doubles).
template <class ExactD>
bool metropolisAcceptsBetween(UniformSource& uniforms, GenotypeSumTracker& tracker, AcceptanceTest test, double lo,
                              double hi, ExactD exactD, bool& exactUsed) {
  const bool strict = test == AcceptanceTest::Strict;
  ++tracker.decisions;
  exactUsed = false;
  if (std::isfinite(lo) && std::isfinite(hi)) {
    if (lo > 0) return true;
    if (hi < 0) {
      const double draw = uniforms.draw();
      bool accepted;
      if (drawSettlesBetween(test, draw, lo, hi, accepted)) return accepted;
      ++tracker.fallbacks;
      exactUsed = true;
      const double d = exactD();
      return strict ? draw <= std::exp(d) : std::exp(d) > draw;
    }
  }
  ++tracker.fallbacks;
  exactUsed = true;
  const double d = exactD();
  if (strict) return d > 0 || uniforms.draw() <= std::exp(d);
  return d >= 0 || std::exp(d) > uniforms.draw();
}

// The heated test of the untempered X within spread of estimate.
template <class Outer, class ExactD>
bool temperedMetropolisAccepts(UniformSource& uniforms, GenotypeSumTracker& tracker, AcceptanceTest test,
                               double estimate, double spread, Outer outer, ExactD exactD, bool& exactUsed) {
  double lo, hi;
  temperedInterval(estimate, spread, outer, lo, hi);
  return metropolisAcceptsBetween(uniforms, tracker, test, lo, hi, exactD, exactUsed);
}

// metropolisAcceptsRefined for a heated chain: the coarse interval and the
// one refine(estimate, spread) forms are those of X, each mapped through
// outer (temperedInterval).
template <class Outer, class Refine, class ExactD>
bool temperedMetropolisAcceptsRefined(UniformSource& uniforms, GenotypeSumTracker& tracker, AcceptanceTest test,
                                      double coarse, double coarseSpread, Outer outer, Refine refine, ExactD exactD,
                                      bool& exactUsed) {
  double lo = NAN, hi = NAN;
  if (std::isfinite(coarse) && std::isfinite(coarseSpread)) temperedInterval(coarse, coarseSpread, outer, lo, hi);
  if (std::isfinite(lo) && std::isfinite(hi)) {
    if (lo > 0) {
      ++tracker.decisions;
      ++tracker.coarseDecisions;
      exactUsed = false;
      return true;
    }
    if (hi < 0) {
      ++tracker.decisions;
      exactUsed = false;
      const double draw = uniforms.draw();
      bool accepted;
      if (drawSettlesBetween(test, draw, lo, hi, accepted)) {
        ++tracker.coarseDecisions;
        return accepted;
      }
      double estimate = 0, spread = 0;
      refine(estimate, spread);
      temperedInterval(estimate, spread, outer, lo, hi);
      if (drawSettlesBetween(test, draw, lo, hi, accepted)) return accepted;
      ++tracker.fallbacks;
      exactUsed = true;
      const double d = exactD();
      return test == AcceptanceTest::Strict ? draw <= std::exp(d) : std::exp(d) > draw;
    }
  }
  double estimate = 0, spread = 0;
  refine(estimate, spread);
  return temperedMetropolisAccepts(uniforms, tracker, test, estimate, spread, outer, exactD, exactUsed);
}

// A bound on the rounding of an expression of at most four additions and
// subtractions whose operands have absolute values adding to at most
// magnitude, formed once as the straightforward move does and once with the
// estimate in place of the two sequential sums: each operation rounds by at
// most u times its result, and every intermediate is at most magnitude.
inline double expressionRounding(double magnitude) { return 16 * kUnitRoundoff * magnitude; }

}  // namespace migrastat
