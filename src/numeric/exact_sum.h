#pragma once
// The exact sum of doubles, rounded once: a fixed-point integer over the whole
// range of the doubles, so that the result does not depend on the order the
// terms were added in, and a difference of two sums is the difference of their
// real values rounded once.
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

namespace migrastat {

// Every finite double is m 2^(p - 1074) with m < 2^53 an integer and
// 0 <= p <= 2045. The sum is kept as digits of 32 bits, digit k weighing
// 2^(32 k - 1074): a term adds m 2^(p mod 32), at most 85 bits, to digits
// p / 32, p / 32 + 1 and p / 32 + 2, less than 2^32 to each, so that 2^30
// terms can be added before the digits need their carries propagated (each
// digit is a 64-bit signed integer). The highest digit holds the sign after
// propagation; the digits above the highest a double reaches leave room for
// the carries of 2^64 terms.
//
// Infinite and NaN terms are counted apart, by kind: add counts one in,
// subtract counts one out, so that a sum of changes (new cells added, old
// ones subtracted) keeps them as a change in the counts. The rounded value of
// a sum whose counts are all zero is its real value rounded to nearest, ties
// to even; with a NaN, or infinities of both signs, counted in, it is NaN, and
// with infinities of one sign, that infinity.
class ExactSum {
 public:
  void clear();

  void add(double x) { addTerm(x, false); }
  void subtract(double x) { addTerm(x, true); }
  void add(const ExactSum& other) { combine(other, false); }

  // Adds fresh and subtracts old: when both are finite, of one sign and
  // within a factor 2 of each other, fresh - old is a double exactly (Sterbenz's
  // lemma; between subnormals, or a subnormal and a double below 2^-1021,
  // every difference is a multiple of 2^-1074 below 2^-1021, exact too,
  // whatever the rounding of 0.5 |old|), and one term is added instead of two.
  [[gnu::always_inline]] void addChange(double fresh, double old) {
    const double a = std::fabs(fresh), b = std::fabs(old), d = fresh - old;
    if (std::isfinite(d) && std::signbit(fresh) == std::signbit(old) && 0.5 * b <= a && a <= 2 * b) {
      addTerm(d, false);
      return;
    }
    addTerm(fresh, false);
    addTerm(old, true);
  }
  void subtract(const ExactSum& other) { combine(other, true); }

  // Whether no infinite or NaN term is counted in (or out).
  bool finite() const { return positiveInfinities_ == 0 && negativeInfinities_ == 0 && nans_ == 0; }

  // The sum rounded once to the nearest double (ties to even; +0 for an exact
  // zero). Meaningful when no count of infinities or NaNs is below zero.
  double rounded() const;

  // The exact difference a - b rounded once, when both are finite; otherwise
  // the difference of their rounded values (an infinity less a finite value is
  // that infinity, an infinity less itself NaN), as for two doubles.
  static double roundedDifference(const ExactSum& a, const ExactSum& b);

 private:
  static constexpr int kDigits = 70;
  static constexpr std::int32_t kTermsBeforeCarry = 1 << 30;

  [[gnu::always_inline]] void addTerm(double x, bool negate) {
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(x);
    const auto biased = static_cast<int>((bits >> 52) & 0x7ff);
    std::uint64_t m = bits & ((std::uint64_t{1} << 52) - 1);
    if (biased == 0x7ff) {
      countSpecial(m != 0, (bits >> 63) != 0, negate);
      return;
    }
    int p = 0;
    if (biased != 0) {
      m |= std::uint64_t{1} << 52;
      p = biased - 1;
    }
    const int k = p >> 5, shift = p & 31;
    const std::uint64_t low = m << shift;
    const std::uint64_t high = shift == 0 ? 0 : m >> (64 - shift);
    const auto d0 = static_cast<std::int64_t>(low & 0xffffffffu);
    const auto d1 = static_cast<std::int64_t>(low >> 32);
    const auto d2 = static_cast<std::int64_t>(high);
    if (((bits >> 63) != 0) != negate) {
      digit_[k] -= d0;
      digit_[k + 1] -= d1;
      digit_[k + 2] -= d2;
    } else {
      digit_[k] += d0;
      digit_[k + 1] += d1;
      digit_[k + 2] += d2;
    }
    if (++terms_ == kTermsBeforeCarry) propagateCarries();
  }

  void countSpecial(bool nan, bool negative, bool negate);
  void combine(const ExactSum& other, bool negate);
  // Leaves every digit but the highest in [0, 2^32), the same sum.
  void propagateCarries();

  std::array<std::int64_t, kDigits> digit_{};
  std::int32_t terms_ = 0;  // added since the carries were last propagated
  std::int32_t positiveInfinities_ = 0, negativeInfinities_ = 0, nans_ = 0;
};

}  // namespace migrastat
