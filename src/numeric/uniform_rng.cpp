#include "numeric/uniform_rng.h"

#include <bit>
#include <cmath>

namespace migrastat {
namespace {

constexpr std::int64_t kMultiplier = 16807;
constexpr std::int64_t kModulus = kRngModulus;
constexpr std::int64_t kQuotient = 127773;
constexpr std::int64_t kRemainder = 2836;
constexpr int kTableSize = kShuffleTableSize;
constexpr std::int32_t kTableDivisor = 67108864;  // 1 + (modulus - 1) / 32
constexpr double kUpperLimit = 0.99999988;        // 1 - 1.2e-7
constexpr float kLargestDraw = 0x1.fffffcp-1f;    // bits 3F7FFFFE

// Schrage's step: exact in 32-bit arithmetic for every state the stream
// reaches; 64-bit intermediates keep even the wrapped seed -2^31 defined.
std::int32_t congruentialStep(std::int32_t idum) {
  const std::int64_t k = idum / kQuotient;
  std::int64_t next = kMultiplier * (idum - k * kQuotient) - kRemainder * k;
  if (next < 0) next += kModulus;
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(next));
}

std::int32_t negate32(std::int32_t v) { return static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(v)); }

}  // namespace

float scaleToUnit(std::int32_t n) {
  // scale = 2^-31 * (1 + 2^-31) exactly (bits 3E00000000200000), so
  // n * scale = n * (2^31 + 1) * 2^-62; the integer product fits 63 bits.
  const std::uint64_t product =
      static_cast<std::uint64_t>(static_cast<std::uint32_t>(n)) * ((std::uint64_t{1} << 31) + 1);
  if (product == 0) return 0.0f;
  // The double 0.99999988 is M * 2^-53 with an integer M.
  const std::uint64_t limitM = static_cast<std::uint64_t>(std::ldexp(kUpperLimit, 53));
  if (product > (limitM << 9)) return kLargestDraw;
  const int bits = 64 - std::countl_zero(product);
  std::uint64_t mantissa = product;
  int shift = 0;
  if (bits > 24) {
    shift = bits - 24;
    mantissa = product >> shift;
    const std::uint64_t rest = product & ((std::uint64_t{1} << shift) - 1);
    const std::uint64_t half = std::uint64_t{1} << (shift - 1);
    if (rest > half || (rest == half && (mantissa & 1u))) ++mantissa;  // nearest, ties to even
  }
  return std::ldexp(static_cast<float>(mantissa), shift - 62);
}

float nextUniform(UniformRng& rng) {
  if (rng.idum <= 0 || rng.shuffleOutput == 0) {
    rng.idum = rng.idum >= 0 ? 1 : negate32(rng.idum);
    for (int j = kTableSize + 7; j >= 0; --j) {
      rng.idum = congruentialStep(rng.idum);
      if (j < kTableSize) rng.shuffleTable[j] = rng.idum;
    }
    rng.shuffleOutput = rng.shuffleTable[0];
  }
  rng.idum = congruentialStep(rng.idum);
  const int j = rng.shuffleOutput / kTableDivisor;
  rng.shuffleOutput = rng.shuffleTable[j];
  rng.shuffleTable[j] = rng.idum;
  return scaleToUnit(rng.shuffleOutput);
}

}  // namespace migrastat
