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
// equals its current table afterwards. With sampleStart the frequencies drawn
// are then replaced by each population's sample frequencies
// (sampleFrequencyStart): the stream is drawn as always.
InitialScores initialiseChain(GenotypeData& data, ChainState& chain, UniformSource& uniforms, TextSink& report,
                              bool sampleStart = false);

// Population k's frequencies at locus l set to (c_a + 1/2) / (c + K/2), c_a the
// copies of allele a among the observed genotypes of the individuals sampled
// in k (imputed ones left out), c their sum and K the alleles of the locus:
// inside the simplex, and the posterior mean under a Dirichlet(1/2) prior
// without migration, so that a chain starts near what the data say.
void sampleFrequencyStart(const GenotypeData& data, ChainState& chain);

// Sets logLMt, the genotype cache, logLX, the trace references and the
// tables of the tabulated moves.
void finishInitialisation(const GenotypeData& data, ChainState& chain);

void writeTraceHeader(TextSink& report);

}  // namespace migrastat
