#pragma once
// The uniform generator of a run.
#include <cstdint>

namespace migrastat {

// The modulus of the congruential step, 2^31 - 1: every state the stream
// reaches once it has started lies in 1 .. kRngModulus - 1.
inline constexpr std::int32_t kRngModulus = 2147483647;
// The entries of the shuffle table.
inline constexpr int kShuffleTableSize = 32;

// The one seeded stream of uniform numbers shared by every random decision of
// a run: a multiplicative congruential generator (multiplier 16807, modulus
// 2^31 - 1, Schrage's decomposition) behind a 32-entry shuffle table.
// The state lives in the session; a run stores minus the entered seed in idum.
struct UniformRng {
  std::int32_t idum = -10;
  std::int32_t shuffleOutput = 0;  // 0: the table was never filled
  std::int32_t shuffleTable[kShuffleTableSize] = {};
};

// Next number of the stream, strictly between 0 and 1, in single precision.
float nextUniform(UniformRng& rng);

// Rounds n * scale to single precision, where scale is the double nearest
// 1 / (2^31 - 1); the rounding is of the exact product.
float scaleToUnit(std::int32_t n);

}  // namespace migrastat
