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
  RunState() = default;
  explicit RunState(const TableShape& shape) : data(shape), chain(shape), tallies(shape) {}
  GenotypeData data;
  ChainState chain;
  PosteriorTallies tallies;
  ChangeCounters changes;

  // The tables are large: a run's state always lives on the heap. Of the
  // capacities' shape, or of the data's for a run beyond them.
  static std::unique_ptr<RunState> create() { return std::make_unique<RunState>(); }
  static std::unique_ptr<RunState> create(const TableShape& shape) { return std::make_unique<RunState>(shape); }
};

}  // namespace migrastat
