#pragma once
#include "data/genotype_data.h"
#include "model/chain_state.h"
#include "model/move_rules.h"
#include "numeric/uniform_source.h"
#include "sampler/proposal_windows.h"

namespace migrastat {

class WindowTuning;

// How the moves score a proposal. Straightforward recomputes and re-sums as
// the model is written; Tabulated keeps tables and decides the Metropolis
// test from a bounded estimate, forming the straightforward sums only when the
// bound leaves the outcome open. Both give the same chain, bit for bit: the
// straightforward engine is kept to check that.
enum class ChainEngine { Tabulated, Straightforward };

// What a move works on: the data (ancestries and imputed alleles live in the
// individual records), the chain, the uniform stream, the proposal windows
// (the sampler's own, by value), the change counters, the move rules and the
// engine; and the tuning of the windows in the burn-in, when the chain has one
// (the iteration loop hands it every iteration).
struct ChainContext {
  GenotypeData& data;
  ChainState& chain;
  UniformSource& uniforms;
  ProposalWindows windows;
  ChangeCounters& changes;
  MoveRules rules = MoveRules::Corrected;
  ChainEngine engine = ChainEngine::Tabulated;
  WindowTuning* tuning = nullptr;
};

// The tabulated engine runs when chosen and its tables were built.
inline bool usesTables(const ChainContext& c) {
  return c.engine == ChainEngine::Tabulated && c.chain.tables.built;
}

// The five moves, in the order an iteration applies them. Each proposes into
// the New copies, scores, and commits or rolls back, so that every New copy
// equals its current table again when it returns.
void alleleFrequencyMove(ChainContext& c);
void inbreedingMove(ChainContext& c);
void missingGenotypeMove(ChainContext& c);
void ancestryMove(ChainContext& c);
void migrationRateMove(ChainContext& c);

}  // namespace migrastat
