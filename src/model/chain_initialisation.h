#pragma once
// The chain's starting state and its initial scores.
#include "data/genotype_data.h"
#include "model/chain_state.h"
#include "numeric/text_sink.h"
#include "numeric/uniform_source.h"

namespace migrastat {

// The two initial log-likelihoods, computed directly for the log pane.
struct InitialScores {
  double logLMt;
  double logLX;
};

// Draws the starting state in the stream's order: imputed alleles of the
// missing genotypes (each reported as an "Initial setting" line), inbreeding
// values, the migration matrix, ancestries, allele frequencies. Every New copy
// equals its current table afterwards.
InitialScores initialiseChain(GenotypeData& data, ChainState& chain, UniformSource& uniforms, TextSink& report);

// Sets logLMt, the genotype cache, logLX, the trace references and the
// tables of the tabulated moves.
void finishInitialisation(const GenotypeData& data, ChainState& chain);

void writeTraceHeader(TextSink& report);

}  // namespace migrastat
