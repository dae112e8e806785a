#pragma once
// Which rules the moves follow: corrected, or as first published.

namespace migrastat {

// Which rules the allele-frequency, missing-genotype and migration-rate moves
// follow. Corrected leaves the posterior invariant: the missing-genotype
// correction matches unordered genotypes, the two rescaling moves carry their
// Jacobians, and a proposal out of range is rejected instead of redrawn.
// AsFirstPublished runs those moves as they were first published, so that
// earlier results can be reproduced; the migration-rate section then quotes
// the no-information reference of that time.
enum class MoveRules { Corrected, AsFirstPublished };

}  // namespace migrastat
