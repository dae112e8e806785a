#pragma once
// Where the iteration loop hands each sampled state.
#include "data/genotype_data.h"
#include "model/chain_state.h"

namespace migrastat {

// Where the loop hands each sampled state; the report layer's tallies
// implement it.
class SampleRecorder {
 public:
  virtual ~SampleRecorder() = default;
  virtual void recordSample(const GenotypeData& data, const ChainState& chain) = 0;
};

}  // namespace migrastat
