#pragma once
// The checkpoint file of a run: its layout version, the records it holds
// (settings, chain, heated chains, tuning, joint moves), written atomically
// and read back with every check.
#include <cstdint>
#include <optional>
#include <string>
#include <optional>
#include <string_view>
#include <vector>

#include "checkpoint/content_hash.h"
#include "model/chain_state.h"
#include "model/move_rules.h"
#include "numeric/uniform_rng.h"
#include "report/output_switches.h"
#include "sampler/coupled_chains.h"
#include "sampler/joint_move.h"
#include "sampler/redraw_move.h"
#include "sampler/window_tuning.h"

namespace migrastat {

// Version of the checkpoint layout; a reader refuses any other.
constexpr std::uint32_t kCheckpointFormatVersion = 2;
// The program that writes and reads checkpoints; a checkpoint is resumed only
// by the version that wrote it, since only that one continues its chain.
extern const char* const kProgramVersion;

// The heated chains of a run with --heated: its ladder, the swap stream and
// tallies, and each heated chain's generator and state (encodeHeatedChain),
// temperature 1 first. The cold chain is the checkpoint's chain.
struct HeatedRecord {
  HeatedLadder ladder;
  UniformRng swapRng;
  std::vector<SwapCounts> swaps;    // one per adjacent pair
  std::vector<UniformRng> rngs;     // temperatures 1, 2, ...
  std::vector<std::string> chains;  // temperatures 1, 2, ...
  // A run with --tune too: each heated temperature's change counters and
  // tuning (temperatures 1, 2, ...); empty otherwise.
  std::vector<ChangeCounters> changes;
  std::vector<WindowTuningState> tunings;
};

// A run with --joint-every: its interval and the joint moves of each
// temperature so far (the run's own chain first, then temperatures 1, 2, ...).
struct JointRecord {
  std::int32_t interval = 0;
  std::vector<JointMoveCounts> counts;
};

// A run with --redraw-every: its interval and the redraw moves of each
// temperature so far (the run's own chain first), by population.
struct RedrawRecord {
  std::int32_t interval = 0;
  std::vector<RedrawMoveCounts> counts;
};

// The whole state of a run between two iterations.
struct RunCheckpoint {
  // Settings as the run converted them, and the switches and move rules.
  std::int32_t seedState = 0;  // minus the entered seed
  std::int32_t iterations = 0;
  std::int32_t samplingFrequency = 1;
  std::int32_t burnIn = 0;
  double deltap = 0;
  double deltam = 0;
  double deltaF = 0;
  OutputSwitches switches;
  MoveRules moveRules = MoveRules::Corrected;

  // The genotype file (an absolute path) and the identity of its bytes.
  std::string genotypePath;
  ContentIdentity genotypeFile;
  // Where the finished report goes, the file that holds what the run has
  // written of it so far (absolute paths), and the identity of those bytes.
  std::string reportPath;
  std::string reportWritingPath;
  ContentIdentity reportWritten;
  // The trace the run writes (an absolute path; empty when it writes none)
  // and the identity of what it has written of it.
  std::string tracePath;
  ContentIdentity traceWritten;

  // Iterations done: the run goes on with iteration doneIterations.
  std::int32_t doneIterations = 0;
  UniformRng rng;
  ChangeCounters changes;
  // The chain and its tallies (encodeChain).
  std::string chain;
  // With --heated only; a run without leaves no trace of it in the file.
  std::optional<HeatedRecord> heated;
  // A run with --tune: its tuning, in a section after the chain that the
  // checkpoint of any other run does not have.
  std::optional<WindowTuningState> tuning;
  // A run with --joint-every, in a section after the heated chains'.
  std::optional<JointRecord> joint;
  // A run with --redraw-every, in a section after the joint moves' place.
  std::optional<RedrawRecord> redraw;
  // A run with --allele-sweep: a section of its tag alone, before that of
  // --beyond-capacity; the checkpoint of any other run does not have it.
  bool alleleSweep = false;
  // A run with --beyond-capacity: a section of its tag alone, the last; the
  // checkpoint of a run within the capacities does not have it.
  bool beyondCapacity = false;
};

// The file: a magic text, the format version, the program version, the
// length of the contents, the contents, and an XXH3-128 checksum of all that
// precedes it.
std::string encodeCheckpoint(const RunCheckpoint& checkpoint);

// Reads what encodeCheckpoint wrote; "name" names the file in messages.
// Throws CheckpointError for a file that is not a checkpoint, is truncated,
// has another format or program version, fails its checksum, or holds
// settings no run could have.
RunCheckpoint decodeCheckpoint(std::string_view bytes, const std::string& name);

// Writes the checkpoint to path through a temporary file in the same folder,
// synced to the disk before it is renamed into place, so that path holds
// either the previous checkpoint or this one, whole. Throws CheckpointError
// with the cause; path is then unchanged.
void writeCheckpointFile(const std::string& path, const RunCheckpoint& checkpoint);

// Reads and decodes the checkpoint at path (CheckpointError when refused).
RunCheckpoint readCheckpointFile(const std::string& path);

// Whether a checkpoint could be written at path now (its folder exists and
// takes a new file, and path names nothing or a checkpoint, which a new run
// writes over: never a folder or another file); the cause when not.
std::string checkpointWriteProblem(const std::string& path);

// The hold of one process on a checkpoint, and so on the report and trace it
// names: an exclusive lock (flock) on the file ".NAME.lock" beside it, which
// holds the process's id. The lock goes with the process however it ends; the
// lock file is removed when the hold is released.
class CheckpointLock {
 public:
  enum class Outcome {
    Held,         // this process holds it
    InUse,        // another process holds it (holder() says which, when it wrote its id)
    Unavailable,  // the lock file cannot be made (error()): a folder that does not exist or takes no file
  };
  CheckpointLock() = default;
  CheckpointLock(const CheckpointLock&) = delete;
  CheckpointLock& operator=(const CheckpointLock&) = delete;
  ~CheckpointLock() { release(); }

  Outcome acquire(const std::string& checkpointPath);
  void release();
  long holder() const { return holder_; }  // 0 when unknown
  int error() const { return error_; }
  // "The checkpoint P is in use by process N (...)": the message for InUse.
  std::string inUseMessage(const std::string& checkpointPath) const;

 private:
  int fd_ = -1;
  std::string path_;
  long holder_ = 0;
  int error_ = 0;
};

}  // namespace migrastat
