#pragma once
// The five moves, the engine that scores them and the context they work on.
#include <cstdint>

#include "data/genotype_data.h"
#include "model/chain_state.h"
#include "model/move_rules.h"
#include "numeric/uniform_source.h"
#include "sampler/proposal_windows.h"

namespace migrastat {

class WindowTuning;
struct JointMoveCounts;
struct RedrawMoveCounts;

// How the moves score a proposal. Straightforward recomputes and re-sums as
// the model is written; Tabulated keeps tables and decides the Metropolis
// test from a bounded estimate, forming the straightforward sums only when the
// bound leaves the outcome open. Both give the same chain, bit for bit: the
// straightforward engine is kept to check that.
enum class ChainEngine { Tabulated, Straightforward };

// What a move works on: the data (ancestries and imputed alleles live in the
// individual records), the chain, the uniform stream, the proposal windows
// (the sampler's own, by value), the change counters, the move rules, the
// engine, the inverse temperature; and the tuning of the windows in the
// burn-in, when the chain has one (the iteration loop hands it every
// iteration).
//
// A heated chain (beta < 1) samples prior x likelihood^beta: every move
// multiplies its change of the log-likelihood by beta, and nothing else (the
// proposal ratios, Jacobians and the ranges the proposals keep to are those
// of the posterior). The ancestry term it heats is the probability of the
// individuals' ancestries, the product of their rates; logL(M,t|m) is that of
// their counts, which adds log N!/prod n!, a term of the ancestries alone
// that the ancestry move's count ratio cancels, so that move heats the ratio
// together with the change of logL(M,t|m). With beta 1 every d is the
// untempered one bit for bit (x * 1 == x).
struct ChainContext {
  GenotypeData& data;
  ChainState& chain;
  UniformSource& uniforms;
  ProposalWindows windows;
  ChangeCounters& changes;
  MoveRules rules = MoveRules::Corrected;
  ChainEngine engine = ChainEngine::Tabulated;
  double beta = 1;
  WindowTuning* tuning = nullptr;
  // The joint move (sampler/joint_move.h) after every jointInterval-th
  // iteration, counted in joint; none when joint is null.
  JointMoveCounts* joint = nullptr;
  std::int32_t jointInterval = 0;
  // The allele-frequency sweep (--allele-sweep): every iteration makes one
  // allele-frequency proposal at each locus in turn instead of one at a
  // locus drawn.
  bool alleleSweep = false;
  // The redraw move (sampler/redraw_move.h) after every redrawInterval-th
  // iteration, counted in redraw; none when redraw is null.
  RedrawMoveCounts* redraw = nullptr;
  std::int32_t redrawInterval = 0;
};

// The tabulated engine runs when chosen and its tables were built.
inline bool usesTables(const ChainContext& c) { return c.engine == ChainEngine::Tabulated && c.chain.tables.built; }

// The five moves, in the order an iteration applies them. Each proposes into
// the New copies, scores, and commits or rolls back, so that every New copy
// equals its current table again when it returns.
void alleleFrequencyMove(ChainContext& c);
// The allele-frequency move at locus l (1-based): the population, the allele
// and the step drawn as alleleFrequencyMove draws them. Its kernel is the
// component of alleleFrequencyMove's mixture over the loci that has l, so it
// keeps the target on its own.
void alleleFrequencyMoveAt(ChainContext& c, int l);
void inbreedingMove(ChainContext& c);
void missingGenotypeMove(ChainContext& c);
void ancestryMove(ChainContext& c);
void migrationRateMove(ChainContext& c);

}  // namespace migrastat
