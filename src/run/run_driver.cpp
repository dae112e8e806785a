/*
 * Carries a run from a request, or from a checkpoint, to its finished report. A new run is
 * checked, read and initialised; a resumed one is matched against the file contents its checkpoint
 * recorded and then restored. Both hand a RunTail to the same function, which iterates, saves
 * checkpoints, and writes the summary and the results. Refusals travel as RunFailure up to one
 * outer function that turns them into a host message and a Failed outcome. The generator lives in
 * the session and is shared by the initialisation and the iterations, so the order of the draws is
 * part of the result.
 */
#include "run/run_driver.h"

#include <chrono>
#include <filesystem>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>
#include <optional>
#include <system_error>

#include "checkpoint/chain_record.h"
#include "checkpoint/checkpoint_error.h"
#include "checkpoint/content_hash.h"
#include "checkpoint/run_checkpoint.h"
#include "data/data_echo.h"
#include "data/genotype_file.h"
#include "data/genotype_reader.h"
#include "model/chain_initialisation.h"
#include "numeric/number_format.h"
#include "numeric/uniform_source.h"
#include "platform/system_files.h"
#include "report/output_file.h"
#include "report/posterior_tallies.h"
#include "report/summary_sections.h"
#include "run/run_failure.h"
#include "run/run_results.h"
#include "run/run_state.h"
#include "run/table_shape.h"
#include "sampler/iteration_loop.h"
#include "sampler/window_tuning.h"

namespace migrastat {

const char* const kBannerLine = "Migrastat+ Inference of Recent Migrations Rates";
const char* const kAuthorshipLine = "Migrastat developers";

namespace {

// Compares the files and not the spelling, so a link or a relative path to the same file matches.
// A comparison that fails, as when neither file exists, counts as different.
bool namesSameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  return std::filesystem::equivalent(platform::fsPath(a), platform::fsPath(b), ec) && !ec;
}

// Checkpoints store these paths, so that a resume started in another directory finds the files.
// The normalising is done on the text alone: links are not resolved and the file need not exist.
// If no absolute path can be made, the text comes back as given.
std::string absolutePath(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path p = std::filesystem::absolute(platform::fsPath(path), ec);
  return ec ? path : platform::pathText(p.lexically_normal());
}

// Ends the run with a line of the report that also becomes the message; the
// report, whole up to that line, replaces the previous one.
[[noreturn]] void failWithReportLine(Report& report, const std::string& text, RunFailureFacts facts = {}) {
  report.line(text);
  report.close();
  throw RunFailure(text, std::move(facts));
}

std::string redrawLimitMessage(const ProposalRedrawLimit& limit) {
  const bool alleles = limit.window == ProposalWindow::AlleleFrequency;
  return std::string("The ") + (alleles ? "allele-frequency" : "migration-rate") + " proposal fell out of range " +
         std::to_string(kMaxProposalRedraws) + " times in a row: the window " + (alleles ? "deltap" : "deltam") +
         " of " + formatReal(limit.width) + " is too wide.";
}

// Reads the whole genotype file, once.
std::string readGenotypeBytes(GenotypeFile& file, bool beyondCapacity) {
  const std::size_t limit = beyondCapacity ? kBeyondCapacityFileByteLimit : kGenotypeFileByteLimit;
  GenotypeFile::ReadResult read = file.readAll(limit);
  switch (read.status) {
    // read.bytes is a member, which a plain return would copy; the move keeps a large file from
    // being held twice.
    case GenotypeFile::ReadStatus::Read: return std::move(read.bytes);
    case GenotypeFile::ReadStatus::TooLarge: throw RunFailure(genotypeFileTooLargeMessage(limit));
    case GenotypeFile::ReadStatus::Failed: break;
  }
  throw RunFailure(genotypeFileReadFailedMessage(read.error));
}

// The checks of the genotype file's contents before the chain starts: a
// failure becomes a line of the report when there is one.
void checkContents(const GenotypeFileContents& contents, Report* report, bool beyondCapacity, int chains) {
  // failWithReportLine does not return, so the second throw, and its move of facts, is reached
  // only without a report. A resumed run passes none, because its report must stay as the
  // checkpoint recorded it.
  auto fail = [report](const std::string& text, RunFailureFacts facts = {}) {
    if (report) failWithReportLine(*report, text, std::move(facts));
    throw RunFailure(text, std::move(facts));
  };
  if (beyondCapacity) {
    // One of the two capacity checks runs, never both. The number of chains matters here because
    // each heated chain has data tables of its own.
    if (auto refusal = beyondCapacityRefusal(contents, chains)) fail(*refusal);
  } else if (auto excess = firstCapacityExcess(contents)) {
    fail(excess->reportLine(), {.kind = RunFailureKind::CapacityExceeded, .capacity = *excess});
  }
  if (contents.nPops < 2)
    fail("The data must hold at least two populations.",
         {.kind = RunFailureKind::TooFewPopulations, .count = contents.nPops});
  // Loci are numbered from 1, in the table as in the message, so entry 0 of nAlleles is not looked
  // at.
  for (int l = 1; l <= contents.nLoci; ++l)
    if (contents.nAlleles[l] == 0)
      fail("Locus " + std::to_string(l) + " (" + *contents.labels.locusLabels.labelAt(l) + ") has no observed allele.",
           {.kind = RunFailureKind::LocusWithoutAllele, .line = l});
}

// The loop's progress, passed on to the host, which also stops the loop when
// the host asks for it or when a checkpoint is due; one is due only after an
// iteration since the last, so that the run always moves on.
class CheckpointTimer final : public LoopProgress {
 public:
  using Clock = std::chrono::steady_clock;
  CheckpointTimer(RunHost& host, double everySeconds) : host_(host) {
    // Beyond some thirty years the timer never fires.
    timed_ = everySeconds < 1e9;
    // The cast goes to the clock's whole ticks, which a huge interval would overflow. With 64-bit
    // nanoseconds the bound above gives at most 1e18 ticks, below the limit of about 9.2e18.
    if (timed_) every_ = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(everySeconds));
    restart();
  }
  // Called after each save, so the interval is counted from the end of the save: with 60 seconds
  // between checkpoints and a save that takes 5, the next falls due 65 seconds after the last one
  // began.
  void restart() {
    due_ = Clock::now() + every_;
    moved_ = false;
  }
  void stepProgressBy(int count) override {
    moved_ = true;
    host_.stepProgressBy(count);
  }
  void appendLogLine(const std::string& line) override { host_.appendLogLine(line); }
  void processPendingMessages() override { host_.processPendingMessages(); }
  // A request of the host stops the loop at once, while the timer also needs moved_. With an
  // interval of 0 the time test is true from the start, and without moved_ the caller would save
  // the same iteration again and again.
  bool stopRequested() override { return host_.stopRequested() || (timed_ && moved_ && Clock::now() >= due_); }

 private:
  RunHost& host_;
  bool timed_ = false;
  bool moved_ = false;
  Clock::duration every_{};
  Clock::time_point due_;
};

// A text sink that keeps nothing: the heated chains' starts write no report.
class DiscardedText final : public TextSink {
 public:
  void write(std::string_view) override {}
  void flush() override {}
};

// The heated chains of a run with --heated, beside the run's own state: each
// with its own copy of the data (its ancestries and imputed alleles), chain,
// generator and change counters.
struct HeatedCompanion {
  GenotypeData data;
  ChainState chain;
  UniformRng rng;
  ChangeCounters changes;
  // Empty in an untuned run. It is filled from the checkpoint on a resume, and otherwise by
  // iterateAndFinish just before the chains are coupled.
  std::optional<WindowTuning> tuning;  // a tuned run's
  JointMoveCounts joint;
  RedrawMoveCounts redraw;
};

// Outlives the CoupledChains built on it: its swap counts and the companions' windows are still
// read for the results after the coupled chains have ended.
struct HeatedRun {
  HeatedLadder ladder;
  // 0 stands for one thread for each temperature. A resumed run leaves it at 0, as the checkpoint
  // records no thread count.
  int threads = 0;
  // Entry k - 1 is temperature k, since temperature 0 is the run's own chain and is not in this
  // list. Each companion is held by pointer, so its address, which the coupled chains are given,
  // does not change with the vector.
  std::vector<std::unique_ptr<HeatedCompanion>> companions;  // temperatures 1, 2, ...
  UniformRng swapRng;
  std::vector<SwapCounts> swaps;
};

// The data's tables without their labels, for a heated chain.
void copyGenotypeTables(const GenotypeData& from, GenotypeData& to) {
  // The individuals come over in the state the source has at that moment, the cold chain's
  // ancestries included. Both callers therefore go on to initialise or restore the copy's chain
  // before it is used.
  to.shapeTables(from.shape);
  to.nIndividuals = from.nIndividuals;
  to.nPops = from.nPops;
  to.nLoci = from.nLoci;
  to.nAlleles = from.nAlleles;
  to.nMissingGenotypes = from.nMissingGenotypes;
  to.individuals = from.individuals;
  to.missingGenotype = from.missingGenotype;
  to.hasMissing = from.hasMissing;
}

// The seed as entered, from the generator's state word.
std::int32_t enteredSeed(const RunSettings& settings) {
  // The state word is the seed negated, and this negates it back: -10 gives 10. The subtraction is
  // unsigned because negating -2147483648 as a signed number would overflow; here it gives itself.
  return static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(settings.idum));
}

// The heated chains of a new run: chain k starts as a run does, from the
// stream companionGenerator(seed, k).
std::unique_ptr<HeatedRun> startHeatedChains(const HeatedLadder& ladder, int threads, const RunSettings& settings,
                                             const GenotypeData& data, bool sampleStart, bool exactGenotypeSum) {
  // Each pass below copies the data, shapes the chain's tables and only then initialises, in the
  // order the run's own chain follows. The start's report text goes to a sink that drops it, so
  // the report shows the cold chain's start alone.
  auto heated = std::make_unique<HeatedRun>();
  heated->ladder = ladder;
  heated->threads = threads;
  const std::int32_t seed = enteredSeed(settings);
  DiscardedText discarded;
  for (std::size_t k = 1; k < heated->ladder.betas.size(); ++k) {
    auto c = std::make_unique<HeatedCompanion>();
    c->rng = companionGenerator(seed, static_cast<std::uint32_t>(k));
    copyGenotypeTables(data, c->data);
    c->chain.shapeTables(data.shape);
    c->chain.exactGenotypeSum = exactGenotypeSum;
    GeneratorUniforms uniforms(c->rng);
    initialiseChain(c->data, c->chain, uniforms, discarded, sampleStart);
    finishInitialisation(c->data, c->chain);
    heated->companions.push_back(std::move(c));
  }
  // Stream 0 is free for the swaps, since the heated chains use the streams from 1 up and the cold
  // chain draws from the session's generator.
  heated->swapRng = companionGenerator(seed, 0);
  // One entry fewer than there are temperatures: four temperatures give three.
  heated->swaps.resize(heated->ladder.betas.size() - 1);
  return heated;
}

}  // namespace

// Turns a plan into a checked ladder. Given inverse temperatures take precedence over lambda, and
// a lambda of 0 or less is replaced by a default computed from the size of the data. Three chains
// with 1, 0.8 and 0.6 pass; 1, 0.8 and 0.8 are refused, as each value must be strictly below the
// one before. A bad plan throws RunFailure.
HeatedLadder heatedLadder(const HeatedPlan& plan, int nIndividuals, int nLoci) {
  HeatedLadder ladder;
  const double lambda = plan.lambda > 0 ? plan.lambda : defaultHeatLambda(nIndividuals, nLoci);
  ladder.betas = plan.betas.empty() ? defaultBetas(plan.chains, lambda) : plan.betas;
  ladder.swapInterval = plan.swapInterval;
  // The order of the tests matters: betas[0] is read only once the list is known to hold as many
  // entries as there are chains, which is at least 2.
  bool valid = plan.chains >= 2 && plan.chains <= kMaxHeatedChains &&
               static_cast<int>(ladder.betas.size()) == plan.chains && ladder.betas[0] == 1 && plan.swapInterval >= 1;
  for (std::size_t k = 1; valid && k < ladder.betas.size(); ++k)
    valid = ladder.betas[k] > 0 && ladder.betas[k] < ladder.betas[k - 1];
  if (!valid)
    throw RunFailure("The heated chains need 2 to " + std::to_string(kMaxHeatedChains) +
                     " inverse temperatures, the first 1 and each below the one before and above 0, and a swap "
                     "interval of at least 1.");
  return ladder;
}

namespace {

// The heated chains of a resumed run, from its checkpoint.
std::unique_ptr<HeatedRun> restoreHeatedChains(const HeatedRecord& record, const std::string& what,
                                               const GenotypeData& data, std::int32_t burnIn,
                                               std::int32_t frequencyProposals, bool exactGenotypeSum) {
  // threads stays 0 here. The record's lists hold the heated chains only, so its entry k is
  // temperature k + 1, while the ladder covers the cold chain as well.
  auto heated = std::make_unique<HeatedRun>();
  heated->ladder = record.ladder;
  for (std::size_t k = 0; k < record.chains.size(); ++k) {
    auto c = std::make_unique<HeatedCompanion>();
    copyGenotypeTables(data, c->data);
    c->chain.shapeTables(data.shape);
    c->chain.exactGenotypeSum = exactGenotypeSum;
    restoreHeatedChain(record.chains[k], what, c->data, c->chain);
    c->rng = record.rngs[k];
    // The change counters are recorded only together with a tuning. In an untuned run the
    // companions begin with fresh ones, which the summary does not show, since it takes the cold
    // chain's counts.
    if (k < record.tunings.size()) {
      c->changes = record.changes[k];
      c->tuning.emplace(record.tunings[k], burnIn, frequencyProposals);
    }
    heated->companions.push_back(std::move(c));
  }
  heated->swapRng = record.swapRng;
  heated->swaps = record.swaps;
  return heated;
}

// The run from its chain's start (or restored state) to its end: the
// iterations from `first` on, with their checkpoints, then the summary.
struct RunTail {
  // Everything here except moveRules and engine refers to objects of the caller. They are locals
  // or arguments of analyse and resume, which stay alive until iterateAndFinish returns; a RunTail
  // must not be kept beyond that.
  Session& session;
  RunHost& host;
  const RunSettings& settings;
  const OutputSwitches& switches;
  MoveRules moveRules;
  Report& report;
  RunState& state;
  const CheckpointPlan& plan;
  RunCheckpoint* checkpoint;  // null without a checkpoint; else what it holds besides the chain
  ChainObserver* observer;    // null when the run is not observed
  RunResults* results;        // null when no estimates are asked for
  const RunRequest* request;  // the request of a run not resumed: its genotype file and boxes
  ChainEngine engine;
  HeatedRun* heated;                 // null without --heated
  CoupledChains* coupled = nullptr;  // the heated chains while they run
};

// A move's interval and counts at every temperature, the run's own chain
// first (a JointRecord or a RedrawRecord).
template <class Record, class Counts>
Record countsOfEveryTemperature(std::int32_t interval, const Counts& own, const HeatedRun* heated,
                                Counts HeatedCompanion::*counts) {
  // Entry 0 is the run's own chain and entry k + 1 the companion at index k. iterateAndFinish
  // reads the counts back with the same shift, so the two must change together.
  Record r;
  r.interval = interval;
  r.counts.push_back(own);
  if (heated)
    for (const auto& companion : heated->companions) r.counts.push_back((*companion).*counts);
  return r;
}

// Records the run as it stands after done iterations. The report and the trace are flushed and
// identified by their contents first, then the chain, generators and counts are gathered, then the
// checkpoint is written, and only after that are the two files marked as belonging to it. Marking
// them earlier would keep files that no checkpoint names. A step that fails throws RunFailure.
void saveCheckpoint(const RunTail& run, std::int32_t done, const WindowTuning* tuning, const ChainContext& chain) {
  RunCheckpoint& c = *run.checkpoint;
  // The identity is taken by reading the file back, so lines still waiting in the report's buffer
  // have to reach it first.
  run.report.flush();
  const std::optional<ContentIdentity> written = identifyFilePrefix(c.reportWritingPath, run.report.size());
  if (!written)
    throw RunFailure("Can't write the checkpoint " + run.plan.path + ": the report " + c.reportWritingPath +
                     " can't be read back.");
  c.reportWritten = *written;
  if (!c.tracePath.empty()) {
    // The trace's lines so far reach its file before the checkpoint names them.
    const std::optional<std::uint64_t> length = run.observer->flushKeptFile();
    const std::optional<ContentIdentity> traced = length ? identifyFilePrefix(c.tracePath, *length) : std::nullopt;
    if (!traced) {
      const std::string cause = run.observer->keptFileError();
      throw RunFailure("Can't write the checkpoint " + run.plan.path + ": the trace " + c.tracePath +
                       " can't be written and read back" + (cause.empty() ? "" : " (" + cause + ")") + ".");
    }
    c.traceWritten = *traced;
  }
  c.doneIterations = done;
  // Saved with the chain and from the same moment, so that a resumed run draws on from the number
  // where this one stood.
  c.rng = run.session.rng;
  c.changes = run.state.changes;
  if (run.coupled) {
    // The state at each temperature, the cold one as the run's chain.
    const TemperedState cold = run.coupled->at(0);
    // The states come from at(k), by temperature, and not from run.state or the companions' own
    // chains. Generators, change counts and tunings are taken from companion k - 1, because they
    // belong to the temperature and not to the state that now sits there.
    c.chain = encodeChain(*cold.data, *cold.chain, run.state.tallies);
    HeatedRecord h;
    h.ladder = run.heated->ladder;
    h.swapRng = run.heated->swapRng;
    h.swaps = run.heated->swaps;
    for (int k = 1; k < run.coupled->size(); ++k) {
      const TemperedState s = run.coupled->at(k);
      settleLogLX(*s.chain);
      h.rngs.push_back(run.heated->companions[static_cast<std::size_t>(k - 1)]->rng);
      h.chains.push_back(encodeHeatedChain(*s.data, *s.chain));
      if (tuning) {
        const HeatedCompanion& companion = *run.heated->companions[static_cast<std::size_t>(k - 1)];
        h.changes.push_back(companion.changes);
        h.tunings.push_back(companion.tuning->state());
      }
    }
    c.heated = std::move(h);
  } else {
    c.chain = encodeChain(run.state.data, run.state.chain, run.state.tallies);
  }
  if (tuning) c.tuning = tuning->state();
  // The pointer is set only when the joint moves are on. Otherwise the record stays empty, and
  // that is how a resumed run knows to leave them off; the redraw moves below follow the same
  // rule.
  if (chain.joint)
    c.joint =
        countsOfEveryTemperature<JointRecord>(chain.jointInterval, *chain.joint, run.heated, &HeatedCompanion::joint);
  if (chain.redraw)
    c.redraw = countsOfEveryTemperature<RedrawRecord>(chain.redrawInterval, *chain.redraw, run.heated,
                                                      &HeatedCompanion::redraw);
  try {
    writeCheckpointFile(run.plan.path, c);
  } catch (const CheckpointError& error) {
    // The previous checkpoint, if any, is still whole and names the report
    // and trace written so far, which the run leaves for it.
    throw RunFailure(error.what());
  }
  // From now on the files written so far are the checkpoint's: whatever
  // ends this run, they stay for the resume.
  run.report.namedByCheckpoint();
  if (!c.tracePath.empty()) run.observer->keptFileNamedByCheckpoint();
}

// Iterates from first to the end of the schedule and finishes the run. It returns Stopped when a
// run without a checkpoint is broken off, Checkpointed when a stop was saved for a resume, and
// Completed after the summary is written. The results are filled only in the last case, so a
// caller must look at the outcome before using them.
RunOutcome iterateAndFinish(RunTail& run, std::int32_t first) {
  RunState& s = run.state;
  const RunSettings& settings = run.settings;
  GeneratorUniforms uniforms(run.session.rng);
  ChainContext chain{
      s.data,    s.chain,       uniforms,  startingWindows(settings.deltap, settings.deltam, settings.deltaF),
      s.changes, run.moveRules, run.engine};
  const IterationSchedule schedule{settings.iterations, settings.samplingFrequency, settings.burnIn};
  // A run without a request is a resumed one and then always has a checkpoint, so this fallback
  // never meets a null pointer.
  chain.alleleSweep = run.request ? run.request->alleleSweep : run.checkpoint->alleleSweep;
  // With the sweep an iteration makes one proposal at each locus, so 20 loci count as 20
  // proposals. The tuning, the observer and the results are all given this number beside the
  // counts of accepted changes.
  const std::int32_t frequencyProposals = chain.alleleSweep ? s.data.nLoci : 1;
  // A resumed run goes on with the tuning its checkpoint holds.
  std::optional<WindowTuning> tuning;
  // In a new run with a checkpoint the tuning record is still empty, as the first save has yet to
  // fill it, so the second branch is taken.
  if (run.checkpoint && run.checkpoint->tuning)
    tuning.emplace(*run.checkpoint->tuning, settings.burnIn, frequencyProposals);
  else if (run.request && run.request->tune)
    tuning.emplace(chain.windows, s.changes, settings.burnIn, frequencyProposals);
  if (tuning) {
    // The tuning's windows replace the starting ones set above from the deltas. On a resume they
    // are the ones the checkpoint holds, not the settings' values.
    chain.tuning = &*tuning;
    chain.windows = tuning->windows();
  }
  // A resumed run goes on with the joint moves and counts its checkpoint holds.
  JointMoveCounts joint;
  const std::optional<JointRecord>* restored = run.checkpoint ? &run.checkpoint->joint : nullptr;
  // The request decides in a new run, even if a checkpoint object exists, because its record is
  // empty at this point. A resumed run takes the recorded interval, or 0 when there is no record,
  // which leaves the moves off.
  const std::int32_t jointInterval = run.request             ? run.request->jointInterval
                                     : restored && *restored ? (*restored)->interval
                                                             : 0;
  if (restored && *restored) {
    joint = (*restored)->counts[0];
    // The cold chain took counts[0], so the companion at index k takes entry k + 1.
    if (run.heated)
      for (std::size_t k = 0; k < run.heated->companions.size(); ++k)
        run.heated->companions[k]->joint = (*restored)->counts[k + 1];
  }
  if (jointInterval > 0) {
    chain.joint = &joint;
    chain.jointInterval = jointInterval;
  }
  // And with its redraw moves, counted by population at every temperature.
  RedrawMoveCounts redraw;
  const std::optional<RedrawRecord>* restoredRedraw = run.checkpoint ? &run.checkpoint->redraw : nullptr;
  const std::int32_t redrawInterval = run.request                         ? run.request->redrawInterval
                                      : restoredRedraw && *restoredRedraw ? (*restoredRedraw)->interval
                                                                          : 0;
  if (redrawInterval > 0) {
    const bool restoredCounts = restoredRedraw && *restoredRedraw;
    // The counts have one entry more than there are populations: 6 for 5 populations. The check
    // comes before the record replaces the freshly shaped counts, which the moves then count into
    // by population.
    if (restoredCounts && (*restoredRedraw)->counts[0].proposed.size() != static_cast<std::size_t>(s.data.nPops) + 1)
      throw RunFailure("The checkpoint's redraw moves are not those of its genotype file's populations.");
    redraw.shape(s.data.nPops);
    if (restoredCounts) redraw = (*restoredRedraw)->counts[0];
    if (run.heated)
      for (std::size_t k = 0; k < run.heated->companions.size(); ++k) {
        RedrawMoveCounts& counts = run.heated->companions[k]->redraw;
        counts.shape(s.data.nPops);
        if (restoredCounts) counts = (*restoredRedraw)->counts[k + 1];
      }
    chain.redraw = &redraw;
    chain.redrawInterval = redrawInterval;
  }
  TallyRecorder tallies(s.tallies, run.report);
  std::optional<ObservedRecorder> observed;
  // Without an observer the samples go straight to the tallies. observed has to stay in scope for
  // the whole run, since samples may refer to it.
  if (run.observer) observed.emplace(tallies, *run.observer);
  SampleRecorder& samples = observed ? static_cast<SampleRecorder&>(*observed) : tallies;
  // The likelihood trace is written into the report itself; a null pointer tells the loop to write
  // none.
  TextSink* trace = run.switches.likelihoodTrace ? &run.report : nullptr;

  // With --heated, the run's chain is the cold one of the coupled chains.
  std::unique_ptr<CoupledChains> coupled;
  if (run.heated) {
    HeatedRun& h = *run.heated;
    // Both lists are in order of temperature, place 0 being the run's own chain. They are filled
    // in step, because entry k of one describes the same temperature as entry k of the other.
    std::vector<TemperedState> states{{&s.data, &s.chain}};
    std::vector<TemperatureSlot> slots{{&run.session.rng, &s.changes, chain.tuning, chain.joint, chain.redraw}};
    for (const auto& companion : h.companions) {
      // In a tuned run every temperature tunes its own windows, from the
      // settings' deltas (a resumed run's are restored with their chains).
      if (tuning && !companion->tuning)
        companion->tuning.emplace(startingWindows(settings.deltap, settings.deltam, settings.deltaF),
                                  companion->changes, settings.burnIn, frequencyProposals);
      states.push_back({&companion->data, &companion->chain});
      slots.push_back({&companion->rng, &companion->changes, tuning ? &*companion->tuning : nullptr,
                       chain.joint ? &companion->joint : nullptr, chain.redraw ? &companion->redraw : nullptr});
    }
    // Four temperatures with no thread count asked for run on four threads.
    const int threads = h.threads > 0 ? h.threads : static_cast<int>(states.size());
    coupled = std::make_unique<CoupledChains>(h.ladder, std::move(states), std::move(slots), h.swapRng, h.swaps,
                                              chain.windows, run.moveRules, run.engine, threads, jointInterval,
                                              chain.alleleSweep, redrawInterval);
    // Set only while the coupled chains exist. saveCheckpoint tests this pointer to decide whether
    // to take the states from them or from the run's own chain.
    run.coupled = coupled.get();
  }
  // Runs the iterations from `from` up to `to`, not including `to`, and returns how many of the
  // schedule are done then. The value falls short of `to` when progress asked for a stop, and it
  // is where the next span begins.
  auto span = [&](std::int32_t from, std::int32_t to, LoopProgress& progress) {
    return coupled ? coupled->runSpan(schedule, from, to, trace, samples, progress)
                   : runIterationSpan(chain, schedule, from, to, trace, samples, progress);
  };

  try {
    if (!run.checkpoint) {
      // With nothing saved, a stop loses the run: the report begun is given up and any earlier one
      // stays.
      if (span(0, schedule.iterations, run.host) != schedule.iterations) {
        run.report.abandon();
        return RunOutcome::Stopped;
      }
    } else {
      const std::int32_t stopAfter = run.plan.stopAfter;
      CheckpointTimer timer(run.host, run.plan.everySeconds);
      // Each turn iterates until the end, a stop or a due checkpoint, saves the state reached, and
      // then leaves or goes on from there.
      for (std::int32_t next = first;;) {
        // A negative stopAfter means no limit. With 1000 iterations and stopAfter 400 a new run
        // ends its span at 400. A run resumed at 600 gets 600 and not 400, so the span never runs
        // backwards; it has nothing to do, and the run is saved and stops.
        const std::int32_t end =
            stopAfter >= 0 && stopAfter < schedule.iterations ? std::max(stopAfter, next) : schedule.iterations;
        next = span(next, end, timer);
        // A span that ended early does not tell whether the timer or the host stopped it, so the
        // host is asked again.
        const bool stop = run.host.stopRequested() || (stopAfter >= 0 && next >= stopAfter);
        // A stop that falls on the last iteration is still honoured: with stopAfter 1000 of 1000
        // the state is saved as 1000 done, and a resume has only the summary left to write.
        if (next == schedule.iterations && !stop) break;
        saveCheckpoint(run, next, tuning ? &*tuning : nullptr, chain);
        if (stop) {
          run.report.keep();
          run.host.showMessage("Run is stopped after " + std::to_string(next) + " of " +
                               std::to_string(schedule.iterations) + " iterations: the checkpoint " + run.plan.path +
                               " holds it.");
          return RunOutcome::Checkpointed;
        }
        timer.restart();
      }
    }
  } catch (const ProposalRedrawLimit& limit) {
    failWithReportLine(run.report, redrawLimitMessage(limit));
  }
  // The coupled chains end before the code below reads the run's data, change counts and swap
  // counts. The pointer is cleared with them, as it would dangle.
  coupled.reset();
  run.coupled = nullptr;
  if (run.observer) {
    if (tuning) {
      const TunedWindows tuned = tunedWindowsOf(*tuning, settings.iterations, s.changes);
      run.observer->chainFinished(tuned.sampledChanges, tuned.sampledIterations, frequencyProposals);
    } else {
      run.observer->chainFinished(s.changes, settings.iterations, frequencyProposals);
    }
  }

  // Has to come before the summary and before the results are collected, since both read the
  // tallies.
  finishTallies(s.tallies, s.data);
  writeSummarySections(run.report, s.tallies, s.data, run.switches, s.changes, run.moveRules);
  if (tuning && run.switches.userSettings)
    writeTunedWindowsSection(run.report, tunedWindowsOf(*tuning, settings.iterations, s.changes));
  if (run.checkpoint && !run.checkpoint->tracePath.empty() && !run.observer->flushKeptFile()) {
    // Found before the checkpoint goes: the run can still be resumed from it.
    const std::string& kept = run.checkpoint->tracePath;
    // The trace may still be written under a temporary name. The message then gives the name it is
    // meant to end up with, which is the one the user knows.
    const std::string trace = temporaryFileTarget(kept).empty() ? kept : temporaryFileTarget(kept);
    const std::string cause = run.observer->keptFileError();
    throw RunFailure("Can't write trace file " + trace + (cause.empty() ? "" : ": " + cause));
  }
  // Closed before the checkpoint is removed: if closing throws, the checkpoint is still there to
  // resume from.
  run.report.close();
  if (run.checkpoint) {
    // The run it holds is over.
    std::error_code ec;
    // The error code is ignored on purpose of the outcome: the report is finished, and a
    // checkpoint that can't be deleted does not make the run fail.
    std::filesystem::remove(platform::fsPath(run.plan.path), ec);
  }
  if (run.results) {
    collectRunResults(s.tallies, s.data, s.changes, settings, *run.results);
    // The text is built by appending, so it has to start empty even when the caller passes an
    // object used before.
    run.results->switches.clear();
    if (run.request) {
      run.results->genotypeFile = run.request->genotypeFileName;
      // One digit for each box, in order: on, off, on gives 101.
      for (bool box : run.request->boxes) run.results->switches += box ? '1' : '0';
    } else {
      run.results->genotypeFile = run.checkpoint->genotypePath;  // resumed
    }
    run.results->moveRules = run.moveRules;
    if (run.heated) {
      run.results->heated = run.heated->ladder;
      run.results->swaps = run.heated->swaps;
      if (tuning) {
        // The cold chain's windows come first and the companions' follow, so the list runs in the
        // order of the ladder.
        run.results->heatedWindows.push_back(tuning->windows());
        for (const auto& companion : run.heated->companions)
          run.results->heatedWindows.push_back(companion->tuning->windows());
      }
    }
    if (tuning) run.results->tuning = tunedWindowsOf(*tuning, settings.iterations, s.changes);
    if (chain.joint) {
      run.results->jointInterval = chain.jointInterval;
      run.results->joint = joint;
    }
    if (chain.redraw) {
      run.results->redrawInterval = chain.redrawInterval;
      run.results->redraw = redraw;
    }
    run.results->frequencyProposals = frequencyProposals;
    run.results->alleleSweep = chain.alleleSweep;
  }

  if (run.heated) run.host.appendLogLine(swapAcceptanceLine(run.heated->ladder, run.heated->swaps));
  if (chain.joint) run.host.appendLogLine(jointMoveLine(joint));
  if (chain.redraw) run.host.appendLogLine(redrawMoveLine(redraw));
  run.host.appendLogLine("");
  run.host.appendLogLine("Run is completed");
  return RunOutcome::Completed;
}

// Takes a new run up to its first iteration. Checks of paths, settings and line format come before
// the report is opened, so they leave an earlier report alone; checks of what the data hold come
// after, so that their message becomes a line of the new one. A step that can refuse the run
// belongs on the right side of that point.
RunOutcome analyse(Session& session, RunHost& host, const RunRequest& request, RunResults* results) {
  const std::string& path = request.genotypeFileName;
  // Data read by the front end need no file (and keep no checkpoint, whose
  // resume reads the file again).
  const bool read = request.contents != nullptr;
  if (read && !request.checkpoint.path.empty())
    throw RunFailure("A run with a checkpoint reads its genotype file itself.");
  std::optional<GenotypeFile> file = read ? std::nullopt : GenotypeFile::open(path);
  // errno has to be the value that open left, so no other call should come in between.
  if (!read && !file)
    throw RunFailure("You haven't opened a file yet.",
                     {.kind = RunFailureKind::GenotypeFileNotOpened, .path = path, .error = errno});

  RunSettings settings;
  readSettings(request.texts, settings, session.rng.idum);
  host.appendLogLine(settings.reportPath);
  host.resetProgress(settings.iterations, 1);
  const OutputSwitches switches = readSwitches(request.boxes);

  // Every check and pass below reads these bytes, not the file again.
  std::string bytes;
  if (!read) {
    bytes = readGenotypeBytes(*file, request.beyondCapacity);
    file.reset();
    // A stop asked for while the file was read (a slow pipe) ends the run here.
    if (host.stopRequested()) return RunOutcome::Stopped;

    // Found before the report is created, so an earlier report survives.
    if (const ShortDataLine shortLine = findShortDataLine(bytes); shortLine.line != 0)
      throw RunFailure(
          "Line " + std::to_string(shortLine.line) + " of the genotype file " +
              (shortLine.longerThanPiece ? "is longer than 255 characters." : "has fewer than five fields."),
          {.kind = shortLine.longerThanPiece ? RunFailureKind::GenotypeLineTooLong
                                             : RunFailureKind::GenotypeLineTooFewFields,
           .path = path,
           .line = shortLine.line});
  }
  if (namesSameFile(settings.reportPath, path))
    throw RunFailure("The report file must not be the genotype file.",
                     {.kind = RunFailureKind::ReportIsGenotypeFile, .path = settings.reportPath});
  const CheckpointPlan& plan = request.checkpoint;
  std::unique_ptr<RunCheckpoint> checkpoint;
  if (!plan.path.empty()) {
    checkpoint = std::make_unique<RunCheckpoint>();
    RunCheckpoint& c = *checkpoint;
    // What stays the same for the whole run is recorded here, once. saveCheckpoint later adds what
    // changes, into this same object, on each save.
    c.beyondCapacity = request.beyondCapacity;
    c.alleleSweep = request.alleleSweep;
    c.genotypePath = absolutePath(path);
    c.reportPath = absolutePath(settings.reportPath);
    // The texts are compared as well as the files: the report and the checkpoint may not exist
    // yet, and then namesSameFile finds no match even for equal names.
    const std::string at = absolutePath(plan.path);
    if (at == c.genotypePath || at == c.reportPath || namesSameFile(plan.path, path) ||
        namesSameFile(plan.path, settings.reportPath))
      throw RunFailure("The checkpoint must not be the genotype file or the report.");
    std::error_code ec;
    const std::filesystem::path report = platform::fsPath(settings.reportPath);
    // A report that does not exist yet passes. One that does must be a regular file, because a
    // resume reads its first part back and goes on writing after it, which a pipe or a device does
    // not allow.
    if (std::filesystem::exists(report, ec) && !std::filesystem::is_regular_file(report, ec))
      throw RunFailure("A run with a checkpoint needs a report that is a regular file, not " + settings.reportPath +
                       ".");
    // Tried now, so that a place that can't be written is found before the iterations and not at
    // the first save.
    if (const std::string problem = checkpointWriteProblem(plan.path); !problem.empty())
      throw RunFailure("Can't write the checkpoint " + plan.path + ": " + problem);
    // Taken from the bytes in memory, so it identifies the data the chain uses even if the file
    // changes meanwhile. It has to stay ahead of the point below where the bytes are released.
    c.genotypeFile = identifyBytes(bytes);
    c.seedState = settings.idum;
    c.iterations = settings.iterations;
    c.samplingFrequency = settings.samplingFrequency;
    c.burnIn = settings.burnIn;
    c.deltap = settings.deltap;
    c.deltam = settings.deltam;
    c.deltaF = settings.deltaF;
    c.switches = switches;
    c.moveRules = request.moveRules;
    if (request.observer && !request.observer->keptFile().empty()) {
      const std::string& trace = request.observer->keptFile();
      // Its written part is measured, hashed and cut back on a resume.
      if (!std::filesystem::is_regular_file(platform::fsPath(trace), ec))
        throw RunFailure("A run with a checkpoint needs a trace that is a regular file, not " + trace + ".");
      c.tracePath = absolutePath(trace);
    }
  }
  // The data are read before the report is begun, for the heated chains'
  // ladder, which the settings name (reading them fails nothing by itself).
  std::optional<GenotypeFileContents> ownContents;
  if (!read) {
    ownContents.emplace(readGenotypeText(bytes));
    // Swapping with an empty string gives the memory back, which clear() need not do.
    std::string().swap(bytes);  // read: the tables hold what the run needs
  }
  // Refers to whichever tables are in use, the front end's or the run's own. It must not be used
  // after the transfer below, which moves from them or lets them go.
  const GenotypeFileContents& contents = read ? *request.contents : *ownContents;
  std::optional<HeatedLadder> ladder;
  if (request.heated.chains > 1) ladder = heatedLadder(request.heated, contents.nIndividuals, contents.nLoci);
  // The allele-frequency proposals are counted in 32 bits, as the iterations are.
  if (request.alleleSweep &&
      static_cast<std::int64_t>(settings.iterations) * contents.nLoci > std::numeric_limits<std::int32_t>::max())
    throw RunFailure("The allele-frequency sweep makes a proposal at each of the " + std::to_string(contents.nLoci) +
                     " loci every iteration: " + std::to_string(settings.iterations) +
                     " iterations would make more than 2147483647 of them.");
  Report report;
  if (!report.open(settings.reportPath))
    throw RunFailure(
        "Can't create output file",
        {.kind = RunFailureKind::ReportNotCreated, .path = settings.reportPath, .error = report.openError()});
  // The report may be written under another name than its final one, and the saves read it back
  // from there.
  if (checkpoint) checkpoint->reportWritingPath = absolutePath(report.writingPath());
  if (switches.userSettings)
    writeSettingsSection(report, settings, request.tune, ladder ? &*ladder : nullptr, request.jointInterval,
                         request.alleleSweep, request.redrawInterval, request.sampleStart);

  if (switches.genotypeInfo) writeDataEcho(report, contents);
  for (const std::string& line : readerLogLines(contents)) host.appendLogLine(line);
  const int chains = ladder ? static_cast<int>(ladder->betas.size()) : 1;
  // Runs after the settings and the echo of the data, so a refusal's line stands below them in the
  // report.
  checkContents(contents, &report, request.beyondCapacity, chains);
  // Made while contents is still whole: the heated chains further down may need the text after the
  // tables have been transferred.
  const std::string outOfMemory = request.beyondCapacity ? tablesOutOfMemoryMessage(contents, chains) : std::string();
  std::unique_ptr<RunState> state;
  try {
    // Tables are shaped to the data beyond the capacities and have their default shape otherwise.
    state = request.beyondCapacity ? RunState::create(shapeOfData(contents)) : RunState::create();
  } catch (const std::bad_alloc&) {
    failWithReportLine(report, outOfMemory);
  } catch (const std::length_error&) {
    // A table too long for its container is reported as length_error and not as bad_alloc. For the
    // user both mean that the data don't fit, so both give the same line.
    failWithReportLine(report, outOfMemory);
  }
  RunState& s = *state;
  if (ownContents) {
    // The run's own tables are moved from and released at once, to keep them from standing in
    // memory beside the new ones. The front end's are only read, and then the request lets go of
    // them.
    transferGenotypes(std::move(*ownContents), s.data);
    ownContents.reset();
  } else {
    transferGenotypes(contents, s.data);
    request.contents.reset();  // contents is not looked at again
  }

  resetTallies(s.tallies);
  // Beyond the capacities the genotype total is the exact sum of the cache.
  s.chain.exactGenotypeSum = request.beyondCapacity;
  GeneratorUniforms uniforms(session.rng);
  // The start is drawn from the session's generator ahead of the iterations, so a draw added or
  // removed here changes every number that follows.
  const InitialScores initial = initialiseChain(s.data, s.chain, uniforms, report, request.sampleStart);
  host.appendLogLine("Initial log-L(M,t) is " + formatFixed(initial.logLMt));
  host.appendLogLine("Initial log-L(X) is " + formatFixed(initial.logLX));
  host.writeStandardOutput("log-L(X): " + formatReal(initial.logLX));
  finishInitialisation(s.data, s.chain);
  // Started after the cold chain, because their tables are copied from s.data. They draw from
  // streams of their own, so the session's generator stands where it would in an unheated run.
  std::unique_ptr<HeatedRun> heated;
  try {
    if (ladder)
      heated = startHeatedChains(*ladder, request.heated.threads, settings, s.data, request.sampleStart,
                                 request.beyondCapacity);
  } catch (const std::bad_alloc&) {
    failWithReportLine(report, outOfMemory);
  } catch (const std::length_error&) {
    failWithReportLine(report, outOfMemory);
  }
  host.appendLogLine("");
  host.appendLogLine("Program is running...");
  if (switches.likelihoodTrace) writeTraceHeader(report);

  if (request.observer) request.observer->chainStarting(s.data, settings);
  RunTail tail{session, host,     settings,       switches,         request.moveRules,
               report,  s,        plan,           checkpoint.get(), request.observer,
               results, &request, request.engine, heated.get()};
  return iterateAndFinish(tail, 0);
}

// Rebuilds a run from its checkpoint and goes on with it. The genotype file, the report and the
// trace are all matched by content, and the chain is restored, before either output file is opened
// for writing; a refusal up to that point leaves them as they were.
RunOutcome resume(Session& session, RunHost& host, const CheckpointPlan& plan, ChainObserver* observer,
                  RunResults* results) {
  RunCheckpoint c;
  try {
    c = readCheckpointFile(plan.path);
  } catch (const CheckpointError& error) {
    // reportFailures does not know CheckpointError, so each one is passed on as a RunFailure with
    // the same text.
    throw RunFailure(error.what());
  }
  std::optional<GenotypeFile> file = GenotypeFile::open(c.genotypePath);
  if (!file)
    throw RunFailure("Can't read the genotype file " + c.genotypePath + " of the checkpoint " + plan.path + ".");
  const std::string bytes = readGenotypeBytes(*file, c.beyondCapacity);
  file.reset();
  if (identifyBytes(bytes) != c.genotypeFile)
    throw RunFailure("The genotype file " + c.genotypePath + " is not the one the checkpoint " + plan.path +
                     " was written for: it has changed since the run started.");
  // Only a file that starts with what the checkpoint recorded of it is cut
  // back to that: a run's own files always hold their first lines when a
  // checkpoint names them, so a record of no byte is no run's.
  if (c.reportWritten.size == 0)
    throw RunFailure("The report written so far, " + c.reportWritingPath + ", is not the one the checkpoint " +
                     plan.path + " recorded: the checkpoint records none of its bytes.");
  // Only the recorded first part is compared. If 5000 bytes were recorded and the file now has
  // 5600, the first 5000 must match; the other 600 come from iterations that will be run again,
  // and they are cut off when the report is reopened.
  const std::optional<ContentIdentity> written = identifyFilePrefix(c.reportWritingPath, c.reportWritten.size);
  if (!written || *written != c.reportWritten)
    throw RunFailure("The report written so far, " + c.reportWritingPath + ", is not the one the checkpoint " +
                     plan.path + " recorded: it is missing, shorter or changed.");
  if (!c.tracePath.empty()) {
    // The call of chainResuming below relies on this test: a checkpoint that names a trace gets no
    // further without an observer.
    if (!observer) throw RunFailure("The checkpoint " + plan.path + " keeps a trace, which this run can't write.");
    if (c.traceWritten.size == 0)
      throw RunFailure("The trace written so far, " + c.tracePath + ", is not the one the checkpoint " + plan.path +
                       " recorded: the checkpoint records none of its bytes.");
    const std::optional<ContentIdentity> traced = identifyFilePrefix(c.tracePath, c.traceWritten.size);
    if (!traced || *traced != c.traceWritten)
      throw RunFailure("The trace written so far, " + c.tracePath + ", is not the one the checkpoint " + plan.path +
                       " recorded: it is missing, shorter or changed.");
  }

  RunSettings settings;
  // The settings come from the checkpoint alone, so a resumed run can't go on with other values
  // than it started with.
  settings.idum = c.seedState;
  settings.iterations = c.iterations;
  settings.samplingFrequency = c.samplingFrequency;
  settings.burnIn = c.burnIn;
  settings.deltap = c.deltap;
  settings.deltam = c.deltam;
  settings.deltaF = c.deltaF;
  settings.reportPath = c.reportPath;
  host.appendLogLine(settings.reportPath);
  // The progress counts the whole run, as its stop message does.
  host.resetProgress(settings.iterations, 1);
  host.progressResumedAt(c.doneIterations, settings.burnIn);

  GenotypeFileContents contents = readGenotypeText(bytes);
  const int chains = c.heated ? static_cast<int>(c.heated->ladder.betas.size()) : 1;
  checkContents(contents, nullptr, c.beyondCapacity, chains);
  const std::string outOfMemory = c.beyondCapacity ? tablesOutOfMemoryMessage(contents, chains) : std::string();
  std::unique_ptr<RunState> state;
  try {
    state = c.beyondCapacity ? RunState::create(shapeOfData(contents)) : RunState::create();
  } catch (const std::bad_alloc&) {
    throw RunFailure(outOfMemory);
  } catch (const std::length_error&) {
    throw RunFailure(outOfMemory);
  }
  RunState& s = *state;
  transferGenotypes(std::move(contents), s.data);
  resetTallies(s.tallies);
  s.chain.exactGenotypeSum = c.beyondCapacity;
  const IterationSchedule schedule{settings.iterations, settings.samplingFrequency, settings.burnIn};
  try {
    // The tables have to be shaped, the genotypes transferred and the tallies reset by now,
    // because the recorded chain is put back into them.
    restoreChain(c.chain, "The checkpoint " + plan.path + " is refused: ", schedule, c.doneIterations, s.data, s.chain,
                 s.tallies);
  } catch (const CheckpointError& error) {
    throw RunFailure(error.what());
  }
  s.changes = c.changes;
  // Replaces whatever state the session's generator had. With the chain restored as well, the next
  // draw is the one the saved run would have made.
  session.rng = c.rng;
  std::unique_ptr<HeatedRun> heated;
  if (c.heated) {
    try {
      heated = restoreHeatedChains(*c.heated, "The checkpoint " + plan.path + " is refused: ", s.data, c.burnIn,
                                   c.alleleSweep ? s.data.nLoci : 1, c.beyondCapacity);
    } catch (const CheckpointError& error) {
      throw RunFailure(error.what());
    } catch (const std::bad_alloc&) {
      throw RunFailure(outOfMemory);
    } catch (const std::length_error&) {
      throw RunFailure(outOfMemory);
    }
  }

  Report report;
  // The first step that may alter a file: the report is reopened under its writing name at the
  // recorded length, and new lines follow from there.
  if (!report.resume(c.reportPath, c.reportWritingPath, c.reportWritten.size))
    throw RunFailure("Can't open the report written so far, " + c.reportWritingPath + ".");
  if (!c.tracePath.empty() &&
      !observer->chainResuming(c.tracePath, c.traceWritten.size, s.data, settings, c.doneIterations))
    throw RunFailure("Can't open the trace written so far, " + c.tracePath + ".");
  host.appendLogLine("Going on from the checkpoint " + plan.path + " after " + std::to_string(c.doneIterations) +
                     " of " + std::to_string(c.iterations) + " iterations");
  host.appendLogLine("");
  host.appendLogLine("Program is running...");
  const OutputSwitches switches = c.switches;
  // The observer is passed on only if chainResuming has prepared it, that is, when the checkpoint
  // keeps a trace. The null request makes iterateAndFinish take the moves and the tuning from c,
  // and later saves update the same c, so the fields fixed at the start are carried along.
  RunTail tail{session,
               host,
               settings,
               switches,
               c.moveRules,
               report,
               s,
               plan,
               &c,
               c.tracePath.empty() ? nullptr : observer,
               results,
               nullptr,
               ChainEngine::Tabulated,
               heated.get()};
  return iterateAndFinish(tail, c.doneIterations);
}

// Runs body and tells the host how it ended if it was stopped or failed. RunFailure and
// ReportWriteFailure become a message and the Failed outcome; an exception of another type passes
// through to the caller.
template <typename Body>
RunOutcome reportFailures(RunHost& host, const std::string& reportPath, Body body) {
  host.appendLogLine(kBannerLine);
  host.appendLogLine(kAuthorshipLine);
  host.appendLogLine("");
  try {
    const RunOutcome outcome = body();
    // Only a stop that saved nothing is announced here. A checkpointed stop has already shown its
    // own message, with the number of iterations done.
    if (outcome == RunOutcome::Stopped)
      host.showMessage("Run is stopped: the report " + reportPath + " was not changed.");
    return outcome;
  } catch (const RunFailure& failure) {
    host.showFailure(failure.what(), failure.facts());
    return RunOutcome::Failed;
  } catch (const ReportWriteFailure& failure) {
    host.showFailure(failure.what(), {});
    return RunOutcome::Failed;
  }
}

}  // namespace

// results may be null when no estimates are wanted. The session's generator is advanced by the
// run, so a second run in the same session does not by itself begin from the state the first one
// had.
RunOutcome runAnalysis(Session& session, RunHost& host, const RunRequest& request, RunResults* results) {
  return reportFailures(host, request.texts.reportPath, [&] { return analyse(session, host, request, results); });
}

RunOutcome resumeAnalysis(Session& session, RunHost& host, const CheckpointPlan& plan, ChainObserver* observer,
                          RunResults* results) {
  // A resumed run always has its checkpoint: a stop writes it (Checkpointed).
  return reportFailures(host, std::string(), [&] { return resume(session, host, plan, observer, results); });
}

}  // namespace migrastat
