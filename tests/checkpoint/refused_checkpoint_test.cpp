// Checkpoints that must not be resumed: each is refused with a message that
// names the problem, and no file (checkpoint, report and trace written so
// far, genotype file) is changed by the attempt.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "checkpoint/content_hash.h"
#include "checkpoint/run_checkpoint.h"
#include "support/program_run.h"

namespace migrastat {
namespace {

using Lines = std::vector<std::string>;

// What a stopped run has written of its report or trace: the temporary
// file (".NAME.XXXXXXXXXXXX.tmp" beside it) when there is one, else the file.
std::string partialFileName(const test::ScratchDir& dir, const std::string& name) {
  // For report.txt this matches a name such as ".report.txt.XXXXXXXXXXXX.tmp". The rfind from
  // position 0 tests for the prefix alone, and the size test keeps the substr offset from wrapping
  // below zero.
  for (const auto& entry : std::filesystem::directory_iterator(dir.root())) {
    const std::string file = entry.path().filename().string();
    if (file.rfind("." + name + ".", 0) == 0 && file.size() > 4 && file.substr(file.size() - 4) == ".tmp") return file;
  }
  return name;
}

// The files a resume reads, as bytes.
struct Files {
  std::string checkpoint;
  std::string report;
  std::string genotypes;
  std::string trace;
};

// Gives a changed checkpoint a valid checksum again, so that what is refused
// is its contents.
std::string resealed(std::string bytes) {
  // The last 16 bytes are the checksum of all the bytes before them. For 1000 bytes, the first 984
  // are hashed and the sum goes into 984 to 999. The input must hold at least 16 bytes.
  const ContentHash sum = hashBytes(std::string_view(bytes).substr(0, bytes.size() - 16));
  for (std::size_t k = 0; k < 16; ++k) bytes[bytes.size() - 16 + k] = static_cast<char>(sum[k]);
  return bytes;
}

// A heated section of two chains or more (betas), with swaps as given and
// heated chains that are never reached: the ladder or the swaps refuse it.
HeatedRecord heatedOf(std::vector<double> betas, std::vector<SwapCounts> swaps) {
  HeatedRecord h;
  h.ladder.betas = std::move(betas);
  h.ladder.swapInterval = 10;
  h.swaps = std::move(swaps);
  // Counted from h.ladder.betas, since betas has been moved from. The first beta belongs to the
  // run's own chain, so a ladder of two gives one generator and one chain record, and a ladder of
  // one gives none. An empty ladder would wrap around here.
  const std::size_t heated = h.ladder.betas.size() - 1;
  h.rngs.resize(heated);
  h.chains.resize(heated);
  return h;
}

// Decodes good bytes, changes one thing and encodes the result. The change comes after decoding,
// so the reader first meets it on resume, and the encoder writes a matching checksum, so the
// refusal is for the contents and not for corruption.
std::string reencoded(const std::string& bytes, const std::function<void(RunCheckpoint&)>& change) {
  RunCheckpoint c = decodeCheckpoint(bytes, "test");
  change(c);
  return encodeCheckpoint(c);
}

// One way to spoil the files and the complaint it must cause. The name becomes part of the test's
// name, so it must be unique and made of letters, digits or underscores.
struct RefusalCase {
  const char* name;
  std::function<void(Files&)> spoil;
  const char* message;  // part of the message on standard error
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// RefusalCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

// Keeps one stopped run and its four files as a pattern. Each test writes all four back before
// resuming, so the cases do not depend on their order. GoogleTest counts the TEST_F below and the
// instantiated cases as separate suites, so set-up and tear-down run once for each, and set-up
// must work again after a tear-down.
class RefusedCheckpoint : public ::testing::TestWithParam<RefusalCase> {
 protected:
  static inline test::ScratchDir* dir = nullptr;
  static inline Files original;
  // The names under which the stopped run left its report and trace. The checkpoint records the
  // path being written to, so put must write to these same names.
  static inline std::string reportName;
  static inline std::string traceName;

  // One stopped run shared by every case; each case spoils a copy.
  static void SetUpTestSuite() {
    dir = new test::ScratchDir;
    dir->write("genotypes.txt", test::ScratchDir::readFile(std::string(MIGRASTAT_SOURCE_DIR) +
                                                           "/tests/end_to_end/reference/three-pops-missing.txt"));
    // The run stops after 250 of 600 iterations, with a burn-in of 200 and a frequency of 40, so
    // it holds one sample, from iteration 240. The case that claims 400 iterations would need
    // four: 240, 280, 320 and 360. No tuning, joint, redraw or heated options are given; the cases
    // about those sections add them to the record themselves.
    const test::CliOutcome o = test::runCli(dir->root(), {"run",
                                                          "genotypes.txt",
                                                          "--output",
                                                          "report.txt",
                                                          "--checkpoint",
                                                          "run.ckpt",
                                                          "--seed",
                                                          "7",
                                                          "--iterations",
                                                          "600",
                                                          "--burn-in",
                                                          "200",
                                                          "--sampling-frequency",
                                                          "40",
                                                          "--switches",
                                                          "111111111111",
                                                          "--stop-after",
                                                          "250",
                                                          "--trace",
                                                          "run.trace"});
    ASSERT_EQ(o.status, 4) << o.err;
    reportName = partialFileName(*dir, "report.txt");
    traceName = partialFileName(*dir, "run.trace");
    // Must follow the two name searches, because current() reads through reportName and traceName.
    original = current();
  }
  static void TearDownTestSuite() {
    delete dir;
    dir = nullptr;
  }

  static Files current() {
    // Positional, in the order of the members of Files. All four are strings, so a swapped pair
    // would still compile.
    return {dir->read("run.ckpt"), dir->read(reportName), dir->read("genotypes.txt"), dir->read(traceName)};
  }
  static void put(const Files& f) {
    dir->write("run.ckpt", f.checkpoint);
    dir->write(reportName, f.report);
    dir->write("genotypes.txt", f.genotypes);
    dir->write(traceName, f.trace);
  }
};

// Spoils a copy of the shared files, resumes from it and expects exit status 1 with the message on
// standard error. The files are then compared with the spoilt copy, not the original, because the
// attempt must leave them as it found them.
TEST_P(RefusedCheckpoint, IsRefusedByNameAndChangesNoFile) {
  Files spoilt = original;
  GetParam().spoil(spoilt);
  put(spoilt);
  const test::CliOutcome o = test::runCli(dir->root(), {"resume", "run.ckpt"});
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find(GetParam().message), std::string::npos) << o.err;
  const Files after = current();
  EXPECT_TRUE(after.checkpoint == spoilt.checkpoint) << "the checkpoint was changed";
  EXPECT_TRUE(after.report == spoilt.report) << "the report was changed";
  EXPECT_TRUE(after.genotypes == spoilt.genotypes);
  EXPECT_TRUE(after.trace == spoilt.trace) << "the trace was changed";
}

// The counterpart of the refusals: the same files, written back by put without a change, resume to
// the end. So a refusal above comes from the spoiling and not from rewriting the files. There is
// no parameter in a TEST_F, so GetParam must not be called here.
TEST_F(RefusedCheckpoint, TheUnspoiltOneGoesOn) {
  put(original);
  EXPECT_EQ(test::runCli(dir->root(), {"resume", "run.ckpt"}).status, 0);
}

// Offset of the format version: after the magic text.
constexpr std::size_t kFormatVersionAt = 21;

// The expected messages also fix the order of the reader's checks. Cut files, added bytes and a
// changed format version keep a checksum that no longer fits, yet must be reported as what they
// are, so those checks come before the checksum. Cases about later checks need a valid checksum,
// through resealed or reencoded. The last argument names each test after its case.
INSTANTIATE_TEST_SUITE_P(
    Spoilt, RefusedCheckpoint,
    ::testing::Values(
        RefusalCase{"CutInHalf", [](Files& f) { f.checkpoint.resize(f.checkpoint.size() / 2); }, "is truncated"},
        RefusalCase{"CutInItsMagic", [](Files& f) { f.checkpoint.resize(6); }, "is truncated"},
        RefusalCase{"LastByteMissing", [](Files& f) { f.checkpoint.pop_back(); }, "is truncated"},
        RefusalCase{"Empty", [](Files& f) { f.checkpoint.clear(); }, "the file is empty: it holds no checkpoint"},
        RefusalCase{"OneByteFlippedInTheChain", [](Files& f) { f.checkpoint[f.checkpoint.size() / 2] ^= 0x01; },
                    "is corrupted (its checksum does not match its contents)"},
        RefusalCase{"OneByteFlippedInTheChecksum", [](Files& f) { f.checkpoint.back() ^= 0x80; }, "is corrupted"},
        RefusalCase{"BytesAfterTheEnd", [](Files& f) { f.checkpoint += "x"; }, "holds bytes after its end"},
        RefusalCase{"NotACheckpoint", [](Files& f) { f.checkpoint = f.genotypes; }, "is not a Migrastat checkpoint"},
        RefusalCase{"NewerFormatVersion", [](Files& f) { f.checkpoint[kFormatVersionAt] = 3; },
                    "has format version 3, newer than this program reads (2)"},
        // The format before the trace was kept.
        RefusalCase{"OlderFormatVersion", [](Files& f) { f.checkpoint[kFormatVersionAt] = 1; },
                    "has format version 1, which this program does not read"},
        RefusalCase{"OtherProgramVersion",
                    [](Files& f) {
                      const std::string mine = kProgramVersion;
                      std::string other = mine;
                      // Picks a first character sure to differ: a version starting with 0 gets 9,
                      // and one starting with something else gets 0. The length stays the same, so
                      // nothing after it in the checkpoint moves.
                      other[0] = other[0] == '0' ? '9' : '0';
                      f.checkpoint.replace(f.checkpoint.find(mine), mine.size(), other);
                      // Without a new checksum the file would be refused as corrupted before its
                      // program version mattered.
                      f.checkpoint = resealed(f.checkpoint);
                    },
                    "only that version can go on with its run"},
        RefusalCase{"OtherDataFile",
                    [](Files& f) {
                      const std::size_t at = f.genotypes.find("102");
                      // The replacement is as long as the original, so the file keeps its size and
                      // has to be told apart by its contents. The text must occur in the fixture,
                      // or replace would throw.
                      f.genotypes.replace(at, 3, "104");
                    },
                    "is not the one the checkpoint run.ckpt was written for"},
        RefusalCase{"ReportChanged", [](Files& f) { f.report[f.report.size() / 3] ^= 0x20; },
                    "The report written so far"},
        RefusalCase{"ReportShorter", [](Files& f) { f.report.pop_back(); }, "The report written so far"},
        RefusalCase{"TraceChanged", [](Files& f) { f.trace[f.trace.size() / 2] ^= 0x01; }, "The trace written so far"},
        RefusalCase{"TraceShorter", [](Files& f) { f.trace.pop_back(); }, "The trace written so far"},
        RefusalCase{
            "TraceMissing",
            [](Files& f) { f.checkpoint = reencoded(f.checkpoint, [](RunCheckpoint& c) { c.tracePath += ".gone"; }); },
            "The trace written so far"},
        // Resealed to name another file (here the genotype file) as written
        // so far, with none of its bytes: no file is cut to nothing.
        RefusalCase{"TraceNamesAnotherFileWithNoByteRecorded",
                    [](Files& f) {
                      f.checkpoint = reencoded(f.checkpoint, [](RunCheckpoint& c) {
                        // The genotype file is left unspoilt on disk, so the comparison after the
                        // attempt would show it being cut.
                        c.tracePath = c.genotypePath;
                        c.traceWritten = identifyBytes("");
                      });
                    },
                    "the checkpoint records none of its bytes"},
        RefusalCase{"ReportNamesAnotherFileWithNoByteRecorded",
                    [](Files& f) {
                      f.checkpoint = reencoded(f.checkpoint, [](RunCheckpoint& c) {
                        // The same for the report, whose path while being written is a field of
                        // its own.
                        c.reportWritingPath = c.genotypePath;
                        c.reportWritten = identifyBytes("");
                      });
                    },
                    "the checkpoint records none of its bytes"},
        RefusalCase{"ScoresNotThoseOfTheChain",
                    [](Files& f) {
                      f.checkpoint = reencoded(f.checkpoint, [](RunCheckpoint& c) {
                        // A high mantissa bit of the first allele frequency, after
                        // the counts: 3 + loci + 1 words (the fixture has 4 loci).
                        c.chain[4 * (3 + 4 + 1) + 6] ^= 0x01;
                      });
                    },
                    "its log-likelihoods are not those of the chain it holds"},
        RefusalCase{"GeneratorStateNoRunReaches",
                    [](Files& f) {
                      f.checkpoint = reencoded(f.checkpoint, [](RunCheckpoint& c) { c.rng.shuffleOutput = -5; });
                    },
                    "its generator state is not one the generator reaches"},
        RefusalCase{
            "MoreIterationsThanTheRunHas",
            [](Files& f) { f.checkpoint = reencoded(f.checkpoint, [](RunCheckpoint& c) { c.doneIterations = 601; }); },
            "its iteration counts are not those of a run"},
        RefusalCase{
            "TalliesOfOtherIterations",
            [](Files& f) { f.checkpoint = reencoded(f.checkpoint, [](RunCheckpoint& c) { c.doneIterations = 400; }); },
            "its tallies do not hold the samples of the iterations it has run"},
        // The tuning section of a run with --tune.
        RefusalCase{"TuningCountsBeyondTheChanges",
                    [](Files& f) {
                      f.checkpoint = reencoded(f.checkpoint, [](RunCheckpoint& c) {
                        // One more than the run's own counter, so the case holds whatever number
                        // of changes the run made.
                        c.tuning = WindowTuningState{0.1, 0.1, 0.1, {c.changes.nChangesP + 1, 0, 0}};
                      });
                    },
                    "its tuning counts exceed its change counters"},
        RefusalCase{"TunedWindowNotANumber",
                    [](Files& f) {
                      f.checkpoint = reencoded(f.checkpoint, [](RunCheckpoint& c) {
                        // The counts are left at zero, which no change counter is below, so the
                        // second window is the one fault.
                        c.tuning = WindowTuningState{0.1, NAN, 0.1, {}};
                      });
                    },
                    "its tuned windows are not numbers"},
        // The joint moves' section of a run with --joint-every.
        RefusalCase{"JointMovesOfAnotherLadder",
                    [](Files& f) {
                      f.checkpoint = reencoded(f.checkpoint, [](RunCheckpoint& c) {
                        // The run has a single chain, so its section should hold one set of
                        // counts. Two sets would belong to a ladder of two.
                        c.joint = JointRecord{3, {JointMoveCounts{}, JointMoveCounts{}}};
                      });
                    },
                    "its joint moves are damaged"},
        RefusalCase{"JointMovesAcceptedBeyondProposed",
                    [](Files& f) {
                      f.checkpoint = reencoded(f.checkpoint, [](RunCheckpoint& c) {
                        // One set, as this run needs, so the check reaches the numbers: 5 accepted
                        // of 4 proposed in the first pair. The second pair, 4 of 4, is at the
                        // limit and still possible.
                        c.joint = JointRecord{3, {JointMoveCounts{{4, 4}, {5, 4}}}};
                      });
                    },
                    "its joint move counts are damaged"},
        // The redraw moves' section of a run with --redraw-every.
        RefusalCase{"RedrawMovesOfAnotherLadder",
                    [](Files& f) {
                      f.checkpoint = reencoded(f.checkpoint, [](RunCheckpoint& c) {
                        RedrawMoveCounts counts;
                        counts.shape(2);
                        // Two sets of counts for a run of one chain. Neither has an acceptance
                        // written into it, so their number is what gets refused.
                        c.redraw = RedrawRecord{3, {counts, counts}};
                      });
                    },
                    "its redraw moves are damaged"},
        RefusalCase{"RedrawMovesAcceptedBeyondProposed",
                    [](Files& f) {
                      f.checkpoint = reencoded(f.checkpoint, [](RunCheckpoint& c) {
                        RedrawMoveCounts counts;
                        counts.shape(2);
                        counts.proposed[1] = 4;
                        // 5 accepted of 4 proposed, in a record with the right number of sets, so
                        // the refusal comes from the counts and not from the ladder.
                        counts.accepted[1] = 5;
                        c.redraw = RedrawRecord{3, {counts}};
                      });
                    },
                    "its redraw move counts are damaged"},
        // The heated chains' section of a run with --heated.
        RefusalCase{"HeatedLadderOfOneChain",
                    [](Files& f) {
                      // A single beta leaves no heated chain at all, so there is nothing to swap
                      // with and the section has no meaning.
                      f.checkpoint = reencoded(f.checkpoint, [](RunCheckpoint& c) { c.heated = heatedOf({1}, {}); });
                    },
                    "its heated chains are damaged"},
        RefusalCase{"HeatedLadderNotStartingAtOne",
                    [](Files& f) {
                      f.checkpoint = reencoded(f.checkpoint, [](RunCheckpoint& c) {
                        // The sizes agree: two betas, one pair to swap and one heated chain. The
                        // first beta of 0.9 is the fault, since the ladder has to begin with the
                        // unheated chain at 1.
                        c.heated = heatedOf({0.9, 0.5}, {{}});
                      });
                    },
                    "its heated chains are damaged"},
        RefusalCase{"HeatedSwapsAcceptedBeyondProposed",
                    [](Files& f) {
                      f.checkpoint = reencoded(f.checkpoint, [](RunCheckpoint& c) {
                        // The ladder itself is in order here, so the check goes on to the swaps: 4
                        // accepted of 3 proposed.
                        c.heated = heatedOf({1, 0.5}, {{3, 4}});
                      });
                    },
                    "its swap counts are damaged"},
        RefusalCase{"SectionOfUnknownKind",
                    [](Files& f) {
                      // Adds a tuning section with default values, which is then the last one in
                      // the file, because this run has no other optional section.
                      f.checkpoint = reencoded(f.checkpoint, [](RunCheckpoint& c) { c.tuning = WindowTuningState{}; });
                      // The section's tag: before its three windows, three counts and the checksum
                      // (1 is the tuning's, 2 the heated chains').
                      f.checkpoint[f.checkpoint.size() - 16 - 3 * 8 - 3 * 4 - 1] = 9;
                      // The tag was changed after encoding, so the checksum has to be made anew
                      // for the reader to get as far as the section.
                      f.checkpoint = resealed(f.checkpoint);
                    },
                    "it holds a section this program does not know"}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace migrastat
