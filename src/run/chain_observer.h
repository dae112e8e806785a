#pragma once
// What a front end may follow of a run besides its report and log.
#include <cstdint>
#include <optional>
#include <string>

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
  // After the last iteration: the accepted changes over that many iterations
  // (all of them; with tuning, those after the burn-in, which ran with the
  // windows the run sampled with); frequencyProposals allele-frequency
  // proposals each (the loci with the allele-frequency sweep, else 1).
  virtual void chainFinished(const ChangeCounters& changes, std::int32_t iterations,
                             std::int32_t frequencyProposals) = 0;

  // An observer that writes a file (a trace) has a run with a checkpoint
  // keep it with the report: each checkpoint records the file and what has
  // been written of it, and a resumed run has the observer go on from there.
  // The file, empty when the observer writes none.
  virtual std::string keptFile() const { return {}; }
  // Puts out every line so far; the length of the file then, or nullopt
  // when it could not be written.
  virtual std::optional<std::uint64_t> flushKeptFile() { return 0; }
  // Why the file could not be written (an errno text), once flushKeptFile failed.
  virtual std::string keptFileError() const { return {}; }
  // A checkpoint now names the file: whatever ends the run, the file is left
  // for the run that resumes it.
  virtual void keptFileNamedByCheckpoint() {}
  // In a resumed run, in place of chainStarting: the chain goes on with
  // iteration doneIterations, and the observer writes on at the end of the
  // file `path` cut to its first `length` bytes (those the checkpoint
  // recorded, which the run has checked), which the checkpoint names. False
  // when it cannot.
  virtual bool chainResuming(const std::string& path, std::uint64_t length, const GenotypeData& data,
                             const RunSettings& settings, std::int32_t doneIterations) {
    (void)path, (void)length, (void)data, (void)settings, (void)doneIterations;
    return false;
  }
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
