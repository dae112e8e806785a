#pragma once
#include <cstdint>

#include "data/genotype_data.h"
#include "model/chain_state.h"
#include "run/run_settings.h"
#include "sampler/sample_recorder.h"

namespace migrastat {

// What a front end may follow of a run besides its report and its log: the
// start of the chain (data read, settings converted), every sampled state as
// the tallies get it, and the change counts at the end. An observer only
// reads, so a run writes the same report and draws the same numbers with
// one as without.
class ChainObserver : public SampleRecorder {
 public:
  // After the chain's initialisation, before the first iteration.
  virtual void chainStarting(const GenotypeData& data, const RunSettings& settings) = 0;
  // After the last iteration.
  virtual void chainFinished(const ChangeCounters& changes, std::int32_t iterations) = 0;
};

// The loop's sample step when a run is observed: the tallies first, then the observer.
class ObservedRecorder final : public SampleRecorder {
 public:
  ObservedRecorder(SampleRecorder& tallies, ChainObserver& observer) : tallies_(tallies), observer_(observer) {}
  void recordSample(const GenotypeData& data, const ChainState& chain) override {
    tallies_.recordSample(data, chain);
    observer_.recordSample(data, chain);
  }

 private:
  SampleRecorder& tallies_;
  ChainObserver& observer_;
};

}  // namespace migrastat
