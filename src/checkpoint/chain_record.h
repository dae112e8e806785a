#pragma once
// The chain and its tallies as a checkpoint saves and restores them.
#include <string>
#include <string_view>

#include "data/genotype_data.h"
#include "model/chain_state.h"
#include "report/posterior_tallies.h"
#include "sampler/iteration_loop.h"

namespace migrastat {

// The chain and its tallies as a checkpoint holds them: only what the run
// could not form again from its data, namely the frequencies, inbreeding
// values and migration rates, each individual's ancestry and imputed
// alleles, the scores and trace references, and the running sums, counts and
// stored samples of the tallies. Everything derived from these (the
// proposal copies, the genotype cache, the ancestry constants, any table a
// move keeps) is built again by restoreChain, so that this is the one place
// to extend when the chain gains a field.
std::string encodeChain(const GenotypeData& data, const ChainState& chain, const PosteriorTallies& tallies);

// Restores what encodeChain wrote, after `doneIterations` iterations of the
// schedule, into the data read again from the same genotype file (their
// ancestries and imputed alleles), a chain and reset tallies. Refuses,
// throwing CheckpointError with "what" and the problem, a record that does
// not fit the data or the schedule, or whose scores are not those of the
// state it holds; the tables may then be half restored and must be dropped.
void restoreChain(std::string_view bytes, const std::string& what, const IterationSchedule& schedule,
                  std::int32_t doneIterations, GenotypeData& data, ChainState& chain, PosteriorTallies& tallies);

// A heated chain as a checkpoint holds it: the counts and the chain of
// encodeChain, without tallies (a heated chain keeps none).
std::string encodeHeatedChain(const GenotypeData& data, const ChainState& chain);

// Restores what encodeHeatedChain wrote into a copy of the run's data and a
// chain, with the checks of restoreChain.
void restoreHeatedChain(std::string_view bytes, const std::string& what, GenotypeData& data, ChainState& chain);

// How many sample iterations the schedule has among its first n iterations.
std::int64_t samplesAmongFirst(const IterationSchedule& schedule, std::int64_t n);

}  // namespace migrastat
