#pragma once
#include "data/genotype_data.h"
#include "model/chain_state.h"
#include "model/move_rules.h"
#include "numeric/uniform_source.h"
#include "sampler/proposal_windows.h"

namespace migrastat {

// What a move works on: the data (ancestries and imputed alleles live in the
// individual records), the chain, the uniform stream, the proposal windows
// (the sampler's own, by value) and the change counters.
struct ChainContext {
  GenotypeData& data;
  ChainState& chain;
  UniformSource& uniforms;
  ProposalWindows windows;
  ChangeCounters& changes;
  MoveRules rules = MoveRules::Corrected;
};

// The five moves, in the order an iteration applies them. Each proposes into
// the New copies, scores, and commits or rolls back, so that every New copy
// equals its current table again when it returns.
void alleleFrequencyMove(ChainContext& c);
void inbreedingMove(ChainContext& c);
void missingGenotypeMove(ChainContext& c);
void ancestryMove(ChainContext& c);
void migrationRateMove(ChainContext& c);

}  // namespace migrastat
