#pragma once
// The state one run builds and drops.
#include <memory>

#include "data/genotype_data.h"
#include "model/chain_state.h"
#include "report/posterior_tallies.h"

namespace migrastat {

// The tables of one run: the data it read, the chain, the tallies and the
// change counters. Built by the run and gone when it ends.
struct RunState {
  GenotypeData data;
  ChainState chain;
  PosteriorTallies tallies;
  ChangeCounters changes;

  // The tables are large: a run's state always lives on the heap.
  static std::unique_ptr<RunState> create() { return std::make_unique<RunState>(); }
};

}  // namespace migrastat
