#pragma once
// A table of logarithms that brackets ln r within a proven bound, for the
// estimates that decide an acceptance test.
#include <bit>
#include <cstdint>

namespace migrastat {

// The natural logarithm of a positive double without a call to log, to within
// a proven bound, for estimates that only decide: r = 2^k m with 1 <= m < 2,
// ln r = k ln 2 + ln m, and ln m read off the chord between the two points of
// a table of logarithms at 1 + j 2^-kBits (j = 0 .. 2^kBits) around m.
struct LogBracketTable {
  static constexpr int kBits = 8;
  static constexpr int kPoints = 1 << kBits;
  double value[kPoints + 1];  // fl(log(1 + j 2^-kBits))
  double slope[kPoints];      // fl(value[j + 1] - value[j])
};

// Formed on first use and never written again.
const LogBracketTable& logBracketTable();

// The bound of bracketLog: |ln r' - bracketLog(r)| <= kLogBracketAbs +
// kLogBracketRel |bracketLog(r)|, for every real r' within a relative u of r.
constexpr double kLogBracketAbs = 0x1p-20 + 0x1p-49;
constexpr double kLogBracketRel = 0x1p-49;

// For a positive normal finite double r (2^-1022 <= r <= the largest double).
// Any other r gives a finite value that bounds nothing: the caller tests r.
//
// Proof of the bound, with u = 2^-53 and h = 2^-kBits. The biased exponent
// of r is E in [1, 2046] and k = E - 1023; the 52 fraction bits give m = 1 +
// j h + f h, j their top kBits, f in [0, 1) the rest scaled down (an integer
// below 2^44 converts exactly, and scaling by a power of two is exact), so
// m lies between the table points m_j = 1 + j h and m_j + h, both in [1, 2].
// - ln is concave and the chord P = L_j + (L_j+1 - L_j) f through its values
//   L_j = ln m_j misses it by (m - m_j)(m_j + h - m) / (2 xi^2) for some xi in
//   [1, 2] (the remainder of linear interpolation, ln'' = -1/xi^2): ln m - P
//   lies in [0, h^2 / 8].
// - The library log is within 1 ulp of ln, and every L_j is below 1, so
//   |value[j] - L_j| <= u; slope[j] is within 2u + u h <= 3u of L_j+1 - L_j
//   (at most h); fl(slope f) within 3u f + u <= 4u of (L_j+1 - L_j) f;
//   c = fl(value[j] + fl(slope f)) within u + 4u + u = 6u of P (c < 1).
// - B = fl(c + h^2/16) (h^2/16 = 2^-20, exact) is within u of c + h^2/16, so
//   |ln m - B| <= h^2/16 + 7u.
// - kLn2 is ln 2 rounded to nearest (within u/2); A = fl(k kLn2) is within
//   |k| u/2 + |k| u (1 + u) <= 1.6 u |k| of k ln 2.
// - mid = fl(A + B) is within u (1 + u) |mid| of A + B, so
//   |ln r - mid| <= 2^-20 + 7u + 1.6u |k| + 1.01u |mid|.
// Since 0 <= ln m < ln 2, |k| ln 2 <= |ln r| + ln 2, and |ln r| <= 1.01 |mid|
// + 0.001 by the line above (|k| <= 1023), so |k| <= 1.46 |mid| + 1.002 and
// |ln r - mid| <= 2^-20 + 8.7u + 3.4u |mid|. A real r' within a relative u of
// r has |ln r' - ln r| <= u / (1 - u) < 1.1u: in all, at most 2^-20 + 9.8u +
// 3.4u |mid|, below kLogBracketAbs + kLogBracketRel |mid| (2^-49 = 16u).
inline double bracketLog(const LogBracketTable& t, double r) {
  constexpr double kLn2 = 0x1.62e42fefa39efp-1;
  constexpr int kRest = 52 - LogBracketTable::kBits;
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(r);
  const int k = static_cast<int>((bits >> 52) & 0x7ff) - 1023;
  const int j = static_cast<int>((bits >> kRest) & (LogBracketTable::kPoints - 1));
  const double f = static_cast<double>(static_cast<std::int64_t>(bits & ((std::uint64_t{1} << kRest) - 1))) * 0x1p-44;
  const double c = t.value[j] + t.slope[j] * f;
  return k * kLn2 + (c + 0x1p-20);
}
static_assert(52 - LogBracketTable::kBits == 44, "f is scaled by 2^-44 and the chord's gap is 2^-20");

}  // namespace migrastat
