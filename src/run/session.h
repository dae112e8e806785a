#pragma once
#include <memory>

#include "data/genotype_data.h"
#include "model/chain_state.h"
#include "numeric/uniform_rng.h"
#include "report/posterior_tallies.h"
#include "run/output_switches.h"
#include "run/run_settings.h"

namespace migrastat {

// What lives as long as the program: the generator, the settings and
// switches, the data and chain tables, the tallies. Owned by the front end;
// every run borrows it and rewrites what it uses.
struct Session {
  UniformRng rng;
  RunSettings settings;
  double migWindow = 0;
  OutputSwitches switches;
  ChangeCounters changes;
  GenotypeData data;
  ChainState chain;
  PosteriorTallies tallies;

  // The tables are large: a session always lives on the heap.
  static std::unique_ptr<Session> create() { return std::make_unique<Session>(); }
};

}  // namespace migrastat
