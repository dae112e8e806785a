#include "checkpoint/run_checkpoint.h"

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "checkpoint/byte_codec.h"
#include "checkpoint/checkpoint_error.h"
#include "platform/system_files.h"
#include "report/output_file.h"

namespace migrastat {

const char* const kProgramVersion = MIGRASTAT_VERSION;

namespace {

constexpr std::string_view kMagic = "MIGRASTAT CHECKPOINT\n";
constexpr std::size_t kChecksumSize = 16;
// The tags of the sections after the chain, in their order.
constexpr std::uint8_t kTuningSection = 1;
constexpr std::uint8_t kHeatedSection = 2;
constexpr std::uint8_t kJointSection = 3;
constexpr std::uint8_t kBeyondCapacitySection = 4;
constexpr std::uint8_t kAlleleSweepSection = 5;
constexpr std::uint8_t kRedrawSection = 6;  // after the joint moves', before the tags alone
// Far above the checkpoint of a run at every capacity (some 60 MB).
constexpr std::size_t kCheckpointByteLimit = std::size_t{256} << 20;

// The generator's words as the stream leaves them once it has started: the
// state and every table entry a value of the congruential step, 1..2^31 - 2.
bool isGeneratorState(const UniformRng& g) {
  auto inRange = [](std::int32_t v) { return v >= 1 && v <= kRngModulus - 1; };
  if (!inRange(g.idum) || !inRange(g.shuffleOutput)) return false;
  for (std::int32_t v : g.shuffleTable)
    if (!inRange(v)) return false;
  return true;
}

// The fields of each part of the record, in their order in the file, listed
// once for both directions: Fields is FieldWriter (the part is const) or
// FieldReader, and a check listed here refuses a damaged file where the
// reader meets it.

// The output switches, in the order of their numbers.
template <class Switches>  // OutputSwitches, or const OutputSwitches
auto switchFlags(Switches& s) {
  const auto flags =
      std::array{&s.userSettings,          &s.genotypeInfo,        &s.alleleFrequencies,   &s.inbreedingValues,
                 &s.individualAssignments, &s.missingData,         &s.populationSummaries, &s.migrationRates,
                 &s.acceptedChanges,       &s.frequencyHistograms, &s.likelihoodTrace,     &s.likelihoodDistribution};
  static_assert(flags.size() == kSwitchCount);
  return flags;
}

template <class Fields, class Identity>
void identityFields(Fields& f, Identity& id) {
  f.u64(id.size);
  for (auto& b : id.hash) f.u8(b);
}

template <class Fields, class Generator>
void generatorFields(Fields& f, Generator& g) {
  f.i32(g.idum);
  f.i32(g.shuffleOutput);
  for (auto& v : g.shuffleTable) f.i32(v);
}

template <class Fields, class Counters>
void counterFields(Fields& f, Counters& n) {
  f.i32(n.nChangesP);
  f.i32(n.nChangesF);
  f.i32(n.nChangesM);
}

// A heated chain's change counters, none negative.
template <class Fields, class Counters>
void heatedCounterFields(Fields& f, Counters& n) {
  counterFields(f, n);
  f.require([&n] { return n.nChangesP >= 0 && n.nChangesF >= 0 && n.nChangesM >= 0; },
            "its change counters are damaged");
}

// A tuning state, whose counts at its batch start are at most the counters
// of the chain it tunes. Until its first batch a tuning keeps the windows the
// settings gave.
template <class Fields, class Tuning>
void tuningFields(Fields& f, Tuning& t, const ChangeCounters& counters) {
  f.f64(t.deltap);
  f.f64(t.deltam);
  f.f64(t.deltaF);
  counterFields(f, t.atBatchStart);
  f.require([&t] { return std::isfinite(t.deltap) && std::isfinite(t.deltam) && std::isfinite(t.deltaF); },
            "its tuned windows are not numbers");
  f.require(
      [&t, &counters] {
        const ChangeCounters& n = t.atBatchStart;
        return n.nChangesP >= 0 && n.nChangesF >= 0 && n.nChangesM >= 0 && n.nChangesP <= counters.nChangesP &&
               n.nChangesF <= counters.nChangesF && n.nChangesM <= counters.nChangesM;
      },
      "its tuning counts exceed its change counters");
}

// The settings as the run converted them, the switches and the move rules.
template <class Fields, class Checkpoint>
void settingsFields(Fields& f, Checkpoint& c) {
  f.i32(c.seedState);
  f.i32(c.iterations);
  f.i32(c.samplingFrequency);
  f.i32(c.burnIn);
  f.f64(c.deltap);
  f.f64(c.deltam);
  f.f64(c.deltaF);
  for (auto* flag : switchFlags(c.switches)) f.flag(*flag, "its output switches are damaged");
  f.code(c.moveRules, moveRulesOfCode, "its move rules are damaged");
}

// Everything before the sections: the settings, the files and what the run
// has written to them, how far it got, its generator and counters, and the
// chain. The checks that need the whole record come after it is read.
template <class Fields, class Checkpoint>
void recordFields(Fields& f, Checkpoint& c) {
  settingsFields(f, c);
  f.text(c.genotypePath);
  identityFields(f, c.genotypeFile);
  f.text(c.reportPath);
  f.text(c.reportWritingPath);
  identityFields(f, c.reportWritten);
  f.text(c.tracePath);
  identityFields(f, c.traceWritten);
  f.i32(c.doneIterations);
  generatorFields(f, c.rng);
  counterFields(f, c.changes);
  f.text(c.chain);
}

// The heated chains: the ladder, the swaps' generator and counts, then each
// heated chain's generator and state, and in a tuned run its counters and
// tuning. chains is the ladder's length (the writer's; the reader reads it).
template <class Fields, class Heated>
void heatedFields(Fields& f, Heated& h, bool tuned) {
  std::uint32_t chains = static_cast<std::uint32_t>(h.ladder.betas.size());
  f.u32(chains);
  f.require([chains] { return chains >= 2 && chains <= kMaxHeatedChains; }, "its heated chains are damaged");
  f.size(h.ladder.betas, chains);
  for (auto& beta : h.ladder.betas) f.f64(beta);
  f.require(
      [&h] {
        const auto& betas = h.ladder.betas;
        if (betas[0] != 1) return false;
        for (std::size_t k = 1; k < betas.size(); ++k)
          if (!(betas[k] > 0 && betas[k] < betas[k - 1])) return false;
        return true;
      },
      "its heated chains are damaged");
  f.i32(h.ladder.swapInterval);
  f.require([&h] { return h.ladder.swapInterval >= 1; }, "its heated chains are damaged");
  generatorFields(f, h.swapRng);
  f.size(h.swaps, chains - 1);
  for (auto& s : h.swaps) {
    f.i64(s.proposed);
    f.i64(s.accepted);
    f.require([&s] { return s.proposed >= 0 && s.accepted >= 0 && s.accepted <= s.proposed; },
              "its swap counts are damaged");
  }
  f.size(h.rngs, chains - 1);
  f.size(h.chains, chains - 1);
  if (tuned) {
    f.size(h.changes, chains - 1);
    f.size(h.tunings, chains - 1);
  }
  for (std::size_t k = 0; k + 1 < chains; ++k) {
    generatorFields(f, h.rngs[k]);
    f.text(h.chains[k]);
    // A tuned run's heated chains tune their own windows from their own counters.
    if (tuned) {
      heatedCounterFields(f, h.changes[k]);
      tuningFields(f, h.tunings[k], h.changes[k]);
    }
  }
}

// The joint moves of each temperature: the run's own chain, then the heated
// ones (temperatures is how many the run has).
template <class Fields, class Joint>
void jointFields(Fields& f, Joint& j, std::uint32_t temperatures) {
  f.i32(j.interval);
  std::uint32_t listed = static_cast<std::uint32_t>(j.counts.size());
  f.u32(listed);
  f.require([&j, listed, temperatures] { return j.interval >= 1 && listed == temperatures; },
            "its joint moves are damaged");
  f.size(j.counts, listed);
  for (auto& n : j.counts)
    for (int k = 0; k < 2; ++k) {
      f.i64(n.proposed[k]);
      f.i64(n.accepted[k]);
      f.require([&n, k] { return n.proposed[k] >= 0 && n.accepted[k] >= 0 && n.accepted[k] <= n.proposed[k]; },
                "its joint move counts are damaged");
    }
}

// The redraw moves of each temperature, as the joint moves', by population
// (the same number of populations at every temperature).
template <class Fields, class Redraw>
void redrawFields(Fields& f, Redraw& d, std::uint32_t temperatures) {
  f.i32(d.interval);
  std::uint32_t listed = static_cast<std::uint32_t>(d.counts.size());
  std::uint32_t pops = listed > 0 ? static_cast<std::uint32_t>(d.counts[0].proposed.size()) : 0;
  f.u32(listed);
  f.u32(pops);
  f.require([&d, listed, pops, temperatures] { return d.interval >= 1 && listed == temperatures && pops >= 2; },
            "its redraw moves are damaged");
  f.size(d.counts, listed);
  for (auto& n : d.counts) {
    f.size(n.proposed, pops);
    f.size(n.accepted, pops);
    for (std::uint32_t k = 0; k < pops; ++k) {
      f.i64(n.proposed[k]);
      f.i64(n.accepted[k]);
      f.require([&n, k] { return n.proposed[k] >= 0 && n.accepted[k] >= 0 && n.accepted[k] <= n.proposed[k]; },
                "its redraw move counts are damaged");
    }
  }
}

}  // namespace

std::string encodeCheckpoint(const RunCheckpoint& c) {
  ByteWriter body;
  FieldWriter fields(body);
  recordFields(fields, c);
  if (c.tuning) {
    body.u8(kTuningSection);
    tuningFields(fields, *c.tuning, c.changes);
  }
  if (c.heated) {
    body.u8(kHeatedSection);
    heatedFields(fields, *c.heated, c.tuning.has_value());
  }
  if (c.joint) {
    body.u8(kJointSection);
    jointFields(fields, *c.joint, static_cast<std::uint32_t>(c.joint->counts.size()));
  }
  if (c.redraw) {
    body.u8(kRedrawSection);
    redrawFields(fields, *c.redraw, static_cast<std::uint32_t>(c.redraw->counts.size()));
  }
  if (c.alleleSweep) body.u8(kAlleleSweepSection);
  if (c.beyondCapacity) body.u8(kBeyondCapacitySection);

  ByteWriter file;
  file.raw(kMagic);
  file.u32(kCheckpointFormatVersion);
  file.text(kProgramVersion);
  file.u64(body.bytes().size());
  file.raw(body.bytes());
  const ContentHash sum = hashBytes(file.bytes());
  for (std::uint8_t b : sum) file.u8(b);
  return file.take();
}

RunCheckpoint decodeCheckpoint(std::string_view bytes, const std::string& name) {
  const std::string what = "The checkpoint " + name + " is refused: ";
  auto refuse = [&](const std::string& problem) -> void { throw CheckpointError(what + problem + "."); };
  if (bytes.empty()) refuse("the file is empty: it holds no checkpoint");
  const std::size_t magicPart = std::min(bytes.size(), kMagic.size());
  if (bytes.substr(0, magicPart) != kMagic.substr(0, magicPart)) refuse("it is not a Migrastat checkpoint");
  if (bytes.size() < kMagic.size() + 4 + 4) refuse("it is truncated");

  ByteReader header(bytes.substr(kMagic.size()), what);
  const std::uint32_t format = header.u32();
  if (format > kCheckpointFormatVersion)
    refuse("it has format version " + std::to_string(format) + ", newer than this program reads (" +
           std::to_string(kCheckpointFormatVersion) + ")");
  if (format != kCheckpointFormatVersion)
    refuse("it has format version " + std::to_string(format) + ", which this program does not read");
  const std::uint32_t versionLength = header.u32();
  if (versionLength > 64) refuse("its header is damaged");
  if (header.remaining() < std::size_t{versionLength} + 8) refuse("it is truncated");
  const std::string version(header.raw(versionLength));
  const std::uint64_t bodyLength = header.u64();
  const std::size_t bodyStart = kMagic.size() + header.position();
  if (bodyLength > bytes.size() || bytes.size() - bodyStart < bodyLength + kChecksumSize) refuse("it is truncated");
  if (bytes.size() - bodyStart > bodyLength + kChecksumSize) refuse("it holds bytes after its end");
  const std::size_t sumStart = bodyStart + static_cast<std::size_t>(bodyLength);
  const ContentHash sum = hashBytes(bytes.substr(0, sumStart));
  if (std::memcmp(sum.data(), bytes.data() + sumStart, kChecksumSize) != 0)
    refuse("it is corrupted (its checksum does not match its contents)");
  if (version != kProgramVersion)
    refuse("it was written by Migrastat " + version + ", and only that version can go on with its run (this is " +
           kProgramVersion + ")");

  ByteReader r(bytes.substr(bodyStart, static_cast<std::size_t>(bodyLength)), what);
  RunCheckpoint c;
  FieldReader fields(r);
  recordFields(fields, c);
  // The sections after the chain, each in its order and only when the run has it.
  // kNoSection once every byte is read: a tag the file holds is never 0, so
  // that only what the encoder writes decodes.
  constexpr int kNoSection = -1;
  const auto nextSection = [&r] { return r.remaining() > 0 ? int{r.u8()} : kNoSection; };
  if (r.remaining() > 0) {
    int section = nextSection();
    if (section == kTuningSection) {
      c.tuning.emplace();
      tuningFields(fields, *c.tuning, c.changes);
      section = nextSection();
    }
    if (section == kHeatedSection) {
      heatedFields(fields, c.heated.emplace(), c.tuning.has_value());
      section = nextSection();
    }
    if (section == kJointSection) {
      jointFields(fields, c.joint.emplace(), c.heated ? static_cast<std::uint32_t>(c.heated->ladder.betas.size()) : 1);
      // Only the redraw moves and the tags alone may follow: other bytes are
      // bytes after the contents.
      const bool tagFollows = r.remaining() > 0 && (r.peekU8() == kRedrawSection || r.peekU8() == kAlleleSweepSection ||
                                                    r.peekU8() == kBeyondCapacitySection);
      section = tagFollows ? nextSection() : kNoSection;
    }
    if (section == kRedrawSection) {
      redrawFields(fields, c.redraw.emplace(),
                   c.heated ? static_cast<std::uint32_t>(c.heated->ladder.betas.size()) : 1);
      const bool tagFollows =
          r.remaining() > 0 && (r.peekU8() == kAlleleSweepSection || r.peekU8() == kBeyondCapacitySection);
      section = tagFollows ? nextSection() : kNoSection;
    }
    if (section == kAlleleSweepSection) {
      c.alleleSweep = true;
      section = r.remaining() > 0 && r.peekU8() == kBeyondCapacitySection ? nextSection() : kNoSection;
    }
    if (section == kBeyondCapacitySection) {
      c.beyondCapacity = true;
      section = kNoSection;
    }
    if (section != kNoSection) r.fail("it holds a section this program does not know");
  }
  r.expectEnd();

  if (c.samplingFrequency < 1 || c.iterations < 0 || c.doneIterations < 0 || c.doneIterations > c.iterations)
    r.fail("its iteration counts are not those of a run");
  // With the allele-frequency sweep an iteration makes a proposal per locus.
  if (c.changes.nChangesP < 0 || c.changes.nChangesF < 0 || c.changes.nChangesM < 0 ||
      (c.changes.nChangesP > c.doneIterations && !c.alleleSweep) || c.changes.nChangesF > c.doneIterations ||
      c.changes.nChangesM > c.doneIterations)
    r.fail("its change counters exceed its iterations");
  if (!isGeneratorState(c.rng)) r.fail("its generator state is not one the generator reaches");
  if (c.heated) {
    // A heated chain's generator or the swaps' may not have drawn yet.
    auto fresh = [](const UniformRng& g) { return g.idum < 0 && g.shuffleOutput == 0; };
    if (!isGeneratorState(c.heated->swapRng) && !fresh(c.heated->swapRng))
      r.fail("its generator state is not one the generator reaches");
    for (const UniformRng& g : c.heated->rngs)
      if (!isGeneratorState(g)) r.fail("its generator state is not one the generator reaches");
  }
  if (c.genotypePath.empty() || c.reportPath.empty() || c.reportWritingPath.empty())
    r.fail("it names no genotype file or report");
  if (c.tracePath.empty() && c.traceWritten != ContentIdentity{}) r.fail("it records a trace it names no file for");
  return c;
}

void writeCheckpointFile(const std::string& path, const RunCheckpoint& checkpoint) {
  // The name is replaced whole, synced with its folder: a crash leaves the
  // previous checkpoint or this one.
  if (const int error =
          replaceFileWhole(path, encodeCheckpoint(checkpoint), {.newFileMode = 0644, .sync = true, .renameOnly = true}))
    throw CheckpointError("Can't write the checkpoint " + path + ": " + std::strerror(error));
}

RunCheckpoint readCheckpointFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw CheckpointError("Can't read the checkpoint " + path + ": " + std::strerror(errno));
  // Beyond the limit only the checkpoint of a run beyond the capacities,
  // whose last section (its tag alone, before the checksum) says so.
  std::size_t limit = kCheckpointByteLimit;
  platform::FileStatus info;
  if (platform::statPath(path, info) == 0 && S_ISREG(info.st_mode) &&
      static_cast<std::uint64_t>(info.st_size) > kCheckpointByteLimit) {
    char tag = 0;
    in.seekg(static_cast<std::streamoff>(info.st_size) - static_cast<std::streamoff>(sizeof(ContentHash)) - 1);
    if (in.get(tag) && static_cast<std::uint8_t>(tag) == kBeyondCapacitySection)
      limit = static_cast<std::size_t>(info.st_size);
    in.clear();
    in.seekg(0);
  }
  std::string bytes;
  char buffer[1 << 16];
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
    if (bytes.size() > limit)
      throw CheckpointError("The checkpoint " + path + " is refused: it is larger than any checkpoint can be.");
  }
  if (in.bad()) throw CheckpointError("Can't read the checkpoint " + path + ".");
  return decodeCheckpoint(bytes, path);
}

std::string checkpointWriteProblem(const std::string& path) {
  if (path.empty() || path.back() == '/') return "it names a folder";
  platform::FileStatus info;
  if (platform::statPath(path, info) == 0) {
    // Written over and removed at the end, the path may hold nothing but a
    // checkpoint of an earlier run.
    if (S_ISDIR(info.st_mode)) return "it names a folder";
    // Not opened unless regular: a FIFO would wait for a writer.
    if (!S_ISREG(info.st_mode)) return "it names a file that is not a checkpoint";
    std::ifstream in(path, std::ios::binary);
    std::string start(kMagic.size(), '\0');
    if (!in.read(start.data(), static_cast<std::streamsize>(start.size())) || start != kMagic)
      return "it names a file that is not a checkpoint";
  }
  std::string temporary;
  const int fd = createTemporaryFile(path, 0644, temporary);
  if (fd < 0) return std::strerror(errno);
  ::close(fd);
  platform::removeFile(temporary);
  return {};
}

namespace {

std::string lockPathFor(const std::string& checkpointPath) {
  const std::size_t slash = platform::lastSeparator(checkpointPath);
  const std::string folder = slash == std::string::npos ? std::string() : checkpointPath.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? checkpointPath : checkpointPath.substr(slash + 1);
  return folder + "." + name + ".lock";
}

}  // namespace

CheckpointLock::Outcome CheckpointLock::acquire(const std::string& checkpointPath) {
  release();
  holder_ = 0;
  error_ = 0;
  if (checkpointPath.empty() || checkpointPath.back() == '/') {
    error_ = EISDIR;
    return Outcome::Unavailable;
  }
  const std::string path = lockPathFor(checkpointPath);
  // A lock file that a holder removes between our open and our lock is no
  // lock any more: the name must still be the file locked.
  for (int attempt = 0; attempt < 100; ++attempt) {
    int fd;
    do fd = platform::openFile(path, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    while (fd < 0 && errno == EINTR);
    // One another user left behind can still be locked, if not written.
    if (fd < 0 && errno == EACCES) fd = platform::openFile(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      error_ = errno;
      return Outcome::Unavailable;
    }
    int locked;
    do locked = platform::lockWithoutWaiting(fd);
    while (locked != 0 && errno == EINTR);
    if (locked != 0) {
      const int error = errno;
      if (error == EWOULDBLOCK) {
        char text[32] = {};
        const long n = platform::readAt(fd, text, sizeof text - 1, 0);
        if (n > 0) holder_ = std::strtol(text, nullptr, 10);
        if (holder_ < 0) holder_ = 0;
      }
      ::close(fd);
      error_ = error;
      return error == EWOULDBLOCK ? Outcome::InUse : Outcome::Unavailable;
    }
#ifdef _WIN32
    // Windows removes no file while it is open: the name is the file locked.
    const bool stillNamed = true;
#else
    struct stat opened, named;
    const bool stillNamed = ::fstat(fd, &opened) == 0 && ::stat(path.c_str(), &named) == 0 &&
                            opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
#endif
    if (stillNamed) {
      fd_ = fd;
      path_ = path;
      const std::string id = std::to_string(platform::processId()) + "\n";
      if (platform::truncateAndSeekEnd(fd, 0) == 0) writeAllBytes(fd, id);
      return Outcome::Held;
    }
    ::close(fd);
  }
  error_ = EAGAIN;
  return Outcome::Unavailable;
}

void CheckpointLock::release() {
  if (fd_ < 0) return;
    // Removed while still held: a process that opened it meanwhile finds the
    // name gone and makes a new one.
#ifdef _WIN32
  // Windows removes no file that is open.
  ::close(fd_);
  platform::removeFile(path_);
#else
  ::unlink(path_.c_str());
  ::close(fd_);
#endif
  fd_ = -1;
  path_.clear();
}

std::string CheckpointLock::inUseMessage(const std::string& checkpointPath) const {
  const std::string who = holder_ > 0 ? "process " + std::to_string(holder_) : std::string("another process");
  return "The checkpoint " + checkpointPath + " is in use by " + who +
         ", which goes on with its run: one run at a time may use a checkpoint and its files.";
}

}  // namespace migrastat
