// The checkpoint reader on any bytes, as resume uses it: the file decoded,
// then its chain restored onto the data of a fixed genotype file. With the
// first byte odd the rest gets a valid checksum first, so that what is
// fuzzed is the contents and not only the checksum. Whatever loads must be a
// state the moves can run from, and must encode back to the same bytes;
// everything else is refused by a CheckpointError.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "checkpoint/chain_record.h"
#include "checkpoint/checkpoint_error.h"
#include "checkpoint/content_hash.h"
#include "checkpoint/run_checkpoint.h"
#include "data/genotype_reader.h"
#include "fuzz_check.h"
#include "model/genotype_likelihood.h"
#include "numeric/text_sink.h"
#include "numeric/uniform_source.h"
#include "report/posterior_tallies.h"
#include "sampler/iteration_loop.h"
#include "sampler/window_tuning.h"

namespace {

using namespace migrastat;

// The data of the seed checkpoints (fuzz/seeds/checkpoint_reader, made by
// `run` with --checkpoint and --stop-after on this file): two populations,
// two loci, missing genotypes.
constexpr std::string_view kGenotypes =
    "A1 P1 L1 100 102\nA1 P1 L2 7 7\n"
    "A2 P1 L1 102 102\nA2 P1 L2 0 0\n"
    "A3 P1 L1 100 100\nA3 P1 L2 7 8\n"
    "B1 P2 L1 104 100\nB1 P2 L2 8 8\n"
    "B2 P2 L1 104 104\n"
    "B3 P2 L1 0 104\nB3 P2 L2 9 9\n";

class NullSink final : public TextSink {
 public:
  void write(std::string_view) override {}
  void flush() override {}
};

class NoProgress final : public LoopProgress {
 public:
  void stepProgressBy(int) override {}
  void appendLogLine(const std::string&) override {}
  void processPendingMessages() override {}
};

struct Tables {
  GenotypeData data;
  ChainState chain;
  PosteriorTallies tallies;
};

const GenotypeFileContents& fixture() {
  static const GenotypeFileContents contents = readGenotypeText(kGenotypes);
  return contents;
}

// What the moves rely on between two iterations.
void checkState(const Tables& t) {
  const GenotypeData& d = t.data;
  const ChainState& s = t.chain;
  for (int i = 1; i <= d.nIndividuals; ++i) {
    const Individual& r = d.individuals[i];
    FUZZ_CHECK(r.sourcePop >= 1 && r.sourcePop <= d.nPops);
    FUZZ_CHECK(r.migrantTime >= 0 && r.migrantTime <= 2);
    FUZZ_CHECK((r.migrantTime == 0) == (r.sourcePop == r.sampledPop));
    FUZZ_CHECK(s.individualsNew[i].sourcePop == r.sourcePop && s.individualsNew[i].migrantTime == r.migrantTime);
    for (int l = 1; l <= d.nLoci; ++l)
      for (int slot = 0; slot < 2; ++slot) {
        FUZZ_CHECK(r.genotype[l][slot] >= 0 && r.genotype[l][slot] < d.nAlleles[l]);
        FUZZ_CHECK(s.individualsNew[i].genotype[l][slot] == r.genotype[l][slot]);
      }
  }
  FUZZ_CHECK(t.tallies.storeNext >= 0 && t.tallies.storeNext < storeCapacity);
}

std::string resealed(std::string bytes) {
  if (bytes.size() < 16) return bytes;
  const ContentHash sum = hashBytes(std::string_view(bytes).substr(0, bytes.size() - 16));
  for (std::size_t k = 0; k < 16; ++k) bytes[bytes.size() - 16 + k] = static_cast<char>(sum[k]);
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  if (size == 0) return 0;
  std::string file(reinterpret_cast<const char*>(bytes) + 1, size - 1);
  if (bytes[0] & 1) file = resealed(std::move(file));

  RunCheckpoint c;
  try {
    c = decodeCheckpoint(file, "fuzz");
  } catch (const CheckpointError&) {
    return 0;
  }
  FUZZ_CHECK(c.samplingFrequency >= 1 && c.doneIterations >= 0 && c.doneIterations <= c.iterations);
  FUZZ_CHECK(encodeCheckpoint(c) == file);  // what decodes was written by the encoder

  // The tables are large: built once, and every input restores (or fails
  // to restore) the same cells of them, the cells of the fixture's counts.
  static Tables* const t = [] {
    auto* tables = new Tables;
    resetTallies(tables->tallies);
    return tables;
  }();
  GenotypeFileContents contents = fixture();
  transferGenotypes(std::move(contents), t->data);
  const IterationSchedule schedule{c.iterations, c.samplingFrequency, c.burnIn};
  try {
    restoreChain(c.chain, "fuzz: ", schedule, c.doneIterations, t->data, t->chain, t->tallies);
  } catch (const CheckpointError&) {
    return 0;
  }
  checkState(*t);
  FUZZ_CHECK(t->chain.tables.built);  // the tabulated moves run from it
  FUZZ_CHECK(encodeChain(t->data, t->chain, t->tallies) == c.chain);

  // A few iterations from the restored state. The moves as first published
  // redraw proposals out of range, which with the windows of a made-up
  // checkpoint may never end; the corrected moves reject them.
  if (c.moveRules != MoveRules::Corrected) return 0;
  UniformRng rng = c.rng;
  GeneratorUniforms uniforms(rng);
  ChangeCounters changes = c.changes;
  ChainContext chain{t->data, t->chain, uniforms, startingWindows(c.deltap, c.deltam, c.deltaF), changes, c.moveRules};
  // A tuned run's checkpoint goes on tuning, as resume has it.
  std::optional<WindowTuning> tuning;
  if (c.tuning) {
    tuning.emplace(*c.tuning, c.burnIn);
    chain.tuning = &*tuning;
    chain.windows = tuning->windows();
  }
  NullSink report;
  TallyRecorder samples(t->tallies, report);
  NoProgress progress;
  const std::int32_t end = c.iterations - c.doneIterations < 3 ? c.iterations : c.doneIterations + 3;
  FUZZ_CHECK(runIterationSpan(chain, schedule, c.doneIterations, end, &report, samples, progress) == end);
  checkState(*t);
  return 0;
}
