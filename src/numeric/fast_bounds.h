#pragma once
// The interval builders of the tabulated moves: logarithms of ratios of
// positive doubles bounded without a call to log, sums of such terms, the
// interval around a tracked sum, and the test of whether an interval settles
// the sign of what it holds. Each says what it encloses; the proofs are the
// lemmas of docs/numerics.md that each names.
#include <cmath>
#include <cstdint>

#include "numeric/log_bracket.h"

namespace migrastat {

// u = 2^-53, the unit roundoff of a double.
constexpr double kUnitRoundoff = 0x1p-53;
// The factor that covers the rounding of a bound quantity formed as a sum of
// fewer than 2^20 non-negative terms of a few operations each (Lemma 1).
constexpr double kBoundWiden = 1 + 0x1p-20;

// ln(w'/w) as a value mid within half of it, and a bound >= |ln(w'/w)|.
struct LogRatio {
  double mid, half, bound;
};

// Any ratio of two positive finite doubles, from the two sides of ln(1 + z)
// (Lemma 2). A zero or non-finite w or w', or a ratio beyond about 2^511
// either way, makes the result non-finite.
[[gnu::noinline]] inline LogRatio wideLogRatio(double w, double wNew) {
  constexpr double u = kUnitRoundoff;
  constexpr double kOut = 0x1p-40;
  const double z = std::fabs(wNew - w) / (wNew < w ? wNew : w);
  const double zl = z * (1 - kOut), zh = z * (1 + kOut) + 0x1p-1000;
  const double g = 2 * zl / (2 + zl) * (1 - kOut);
  const double h = zh * (6 + zh) / (6 + 4 * zh) * (1 + kOut);
  const double mid = (g + h) * 0.5;
  return {wNew < w ? -mid : mid, (h - g) * 0.5 * kBoundWiden + 4 * u * h, h};
}

// Ratios within a factor of 3 from the series of 2 atanh with one division
// (Lemma 3); other ratios, and a zero or non-finite w or w', go to
// wideLogRatio.
[[gnu::always_inline]] inline LogRatio logRatio(double w, double wNew) {
  constexpr double u = kUnitRoundoff;
  const double sum = wNew + w;
  const double s = (wNew - w) / sum;
  if (!(std::fabs(s) <= 0.5) || !(sum < INFINITY)) [[unlikely]]
    return wideLogRatio(w, wNew);
  const double s2 = s * s;
  const double mid = s * (2 + s2 * (2.0 / 3 + s2 * (2.0 / 5 + s2 * (2.0 / 7 + s2 * (2.0 / 9)))));
  const double a = std::fabs(s), a2 = a * a, a4 = a2 * a2, a8 = a4 * a4;
  const double half = 0.25 * (a8 * a2 * a) + 128 * u * a + 0x1p-1000;
  return {mid, half, (std::fabs(mid) + half) * (1 + 0x1p-40)};
}

// The change of every share rescaled in proportion, p'_k = fl(fl(R p_k) / S),
// and of every product or sum of products of such shares, as one ln ratio:
// for R, S, p_k and p'_k all at least 2^-400 and S >= 0.05, ln(p'_k / p_k)
// and ln(V'/V) of such a value lie within half of mid (Lemma 4).
inline LogRatio proportionalShareRatio(double R, double S) {
  constexpr double u = kUnitRoundoff;
  const double logR = std::log(R), logS = std::log(S);
  const double lnRho = logR - logS;
  const double eRho = 4 * u * (std::fabs(logR) + std::fabs(logS));
  return {lnRho, eRho + 8 * u, (std::fabs(lnRho) + eRho + 8 * u) * kBoundWiden};
}

// A sum of M terms n_j ln(w'_j / w_j), each given as a LogRatio: the real sum
// lies within error() of midSum, and the real sum of their absolute values is
// at most boundSum kBoundWiden (Lemma 5).
struct LogRatioSum {
  double midSum = 0, midAbs = 0, halfSum = 0, boundSum = 0;
  int terms = 0;
  [[gnu::always_inline]] void add(const LogRatio& r, int n) {
    ++terms;
    const double term = r.mid * n;
    midSum += term;
    midAbs += std::fabs(term);
    halfSum += r.half * n;
    boundSum += r.bound * n;
  }
  double error() const { return halfSum * kBoundWiden + 2 * (terms + 2) * kUnitRoundoff * midAbs * kBoundWiden; }
};

// A sum of M terms n_j ln(r_j) for ratios r_j of doubles, each given as the
// double fl(r_j), with the logarithms read off the log bracket table: while
// every fl(r_j) is a positive normal double (normal), the real sum lies
// within error() of midSum (Lemma 6).
struct BracketLogSum {
  double midSum = 0, midAbs = 0;
  std::int64_t nSum = 0;
  int terms = 0;
  bool normal = true;
  [[gnu::always_inline]] void add(const LogBracketTable& table, double r, int n) {
    ++terms;
    normal = normal & (r >= 0x1p-1022) & (r <= 0x1.fffffffffffffp+1023);
    const double term = bracketLog(table, r) * n;
    midSum += term;
    midAbs += std::fabs(term);
    nSum += n;
  }
  // At least the real sum of the n_j half_j of the terms.
  double halfSum() const {
    return (kLogBracketAbs * static_cast<double>(nSum) + 2 * kLogBracketRel * midAbs) * kBoundWiden;
  }
  double error() const { return halfSum() * kBoundWiden + 2 * (terms + 2) * kUnitRoundoff * midAbs * kBoundWiden; }
};

// The rounding in the changes of own heterozygous cells fl(fl(fl(L_a + log 2)
// + L_b) + lF), L = log p (L' of the proposal): over cells with `carriers`
// carriers in all, whose alleles' sum of (2 |L_k| + h_k) carriers is
// magnitude (h_k >= |ln(p'_k / p_k)|), their changes add to the real sum of
// carriers ln(p'_k / p_k) within this bound (Lemma 9).
inline double heterozygoteCellError(double magnitude, std::int32_t carriers, double logOneMinusF) {
  return 8 * kUnitRoundoff * (magnitude + (carriers / 2) * (1 + std::fabs(logOneMinusF)));
}

// The rounding in the changes of cells log(V) formed by the library log:
// over cells whose |log V| add to at most absCells and whose bounds h >=
// |ln(V'/V)| add to ratioBound, the changes add to the real sum of the
// ln(V'/V) within this bound (Lemma 10).
inline double logCellError(double absCells, double ratioBound) {
  return 2 * kUnitRoundoff * (2 * absCells + ratioBound) * (1 + 8 * kUnitRoundoff);
}

// Doubles lo <= estimate - B and hi >= estimate + B, B = cellGamma absBound
// + estimateError: the ends of the interval that holds a sequential sum known
// to lie within B of estimate (Lemma 7).
struct Enclosure {
  double lo, hi;
};
inline Enclosure sumEnclosure(double estimate, double estimateError, double cellGamma, double absBound) {
  const double B = (cellGamma * absBound + estimateError) * kBoundWiden + 2 * kUnitRoundoff * std::fabs(estimate);
  return {estimate - B, estimate + B};
}

// Whether every real d of [estimate - spread, estimate + spread] has one sign
// (d > 0 throughout or d < 0 throughout), decided on the two doubles: a
// non-finite end settles nothing (Lemma 8).
inline bool settlesSign(double estimate, double spread) {
  return std::isfinite(estimate) && std::isfinite(spread) && (estimate > spread || estimate + spread < 0);
}

// The same for the interval [lo, hi] between two doubles.
inline bool settlesSignBetween(double lo, double hi) {
  return std::isfinite(lo) && std::isfinite(hi) && (lo > 0 || hi < 0);
}

}  // namespace migrastat
