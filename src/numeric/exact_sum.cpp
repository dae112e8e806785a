#include "numeric/exact_sum.h"

#include <cmath>
#include <limits>

namespace migrastat {

void ExactSum::clear() { *this = ExactSum{}; }

void ExactSum::countSpecial(bool nan, bool negative, bool negate) {
  const std::int32_t step = negate ? -1 : 1;
  if (nan)
    nans_ += step;
  else if (negative)
    negativeInfinities_ += step;
  else
    positiveInfinities_ += step;
}

void ExactSum::propagateCarries() {
  // v & (2^32 - 1) and v >> 32 (arithmetic) are v mod 2^32 and floor(v / 2^32).
  std::int64_t carry = 0;
  for (int k = 0; k < kDigits - 1; ++k) {
    const std::int64_t v = digit_[k] + carry;
    digit_[k] = v & 0xffffffff;
    carry = v >> 32;
  }
  digit_[kDigits - 1] += carry;
  terms_ = 0;
}

void ExactSum::combine(const ExactSum& other, bool negate) {
  ExactSum o = other;
  o.propagateCarries();
  propagateCarries();
  // Every digit below the highest is now under 2^32 on both sides.
  for (int k = 0; k < kDigits; ++k) digit_[k] += negate ? -o.digit_[k] : o.digit_[k];
  propagateCarries();
  const std::int32_t sign = negate ? -1 : 1;
  positiveInfinities_ += sign * o.positiveInfinities_;
  negativeInfinities_ += sign * o.negativeInfinities_;
  nans_ += sign * o.nans_;
}

double ExactSum::rounded() const {
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  if (nans_ != 0 || (positiveInfinities_ != 0 && negativeInfinities_ != 0))
    return std::numeric_limits<double>::quiet_NaN();
  if (positiveInfinities_ != 0) return kInfinity;
  if (negativeInfinities_ != 0) return -kInfinity;

  ExactSum c = *this;
  c.propagateCarries();
  const bool negative = c.digit_[kDigits - 1] < 0;
  if (negative) {
    for (std::int64_t& d : c.digit_) d = -d;
    c.propagateCarries();
  }
  // The magnitude as digits in [0, 2^32); a highest digit left over is a
  // magnitude far beyond the largest double.
  if (c.digit_[kDigits - 1] != 0) return negative ? -kInfinity : kInfinity;
  int h = kDigits - 2;
  while (h >= 0 && c.digit_[h] == 0) --h;
  if (h < 0) return 0.0;
  const auto digit = [&c](int k) -> std::uint64_t { return k < kDigits ? static_cast<std::uint64_t>(c.digit_[k]) : 0; };
  const auto bitAt = [&digit](int pos) -> std::uint64_t { return (digit(pos >> 5) >> (pos & 31)) & 1; };
  // top: the position of the highest bit set (bit 0 weighs 2^-1074); the 53
  // bits from top down (fewer when top < 52: then every bit is kept, exactly).
  const int top = 32 * h + static_cast<int>(std::bit_width(digit(h))) - 1;
  const int low = top > 52 ? top - 52 : 0;
  const int j = low >> 5, shift = low & 31;
  std::uint64_t window = (digit(j) | (digit(j + 1) << 32)) >> shift;
  if (shift != 0) window |= digit(j + 2) << (64 - shift);
  std::uint64_t m = window & ((std::uint64_t{1} << (top - low + 1)) - 1);
  if (low > 0 && bitAt(low - 1) == 1) {
    // At least half a unit of the last place below m: up unless exactly half
    // and m even.
    bool sticky = false;
    const int below = low - 1;  // bits 0 .. below - 1
    for (int k = 0; k < (below >> 5) && !sticky; ++k) sticky = c.digit_[k] != 0;
    if (!sticky && (below & 31) != 0) sticky = (digit(below >> 5) & ((std::uint64_t{1} << (below & 31)) - 1)) != 0;
    if (sticky || (m & 1) != 0) ++m;
  }
  // m <= 2^53 at a scale where m 2^(low - 1074) is exact, or beyond the
  // largest double, where ldexp gives the infinity rounding to nearest gives.
  const double magnitude = std::ldexp(static_cast<double>(m), low - 1074);
  return negative ? -magnitude : magnitude;
}

double ExactSum::roundedDifference(const ExactSum& a, const ExactSum& b) {
  if (!a.finite() || !b.finite()) return a.rounded() - b.rounded();
  ExactSum d = a;
  d.subtract(b);
  return d.rounded();
}

}  // namespace migrastat
