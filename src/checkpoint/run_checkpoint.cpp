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
// Far above the checkpoint of a run at every capacity (some 60 MB).
constexpr std::size_t kCheckpointByteLimit = std::size_t{256} << 20;

std::array<int*, kSwitchCount> switchFlags(OutputSwitches& s) {
  return {&s.userSettings,          &s.genotypeInfo,    &s.alleleFrequencies,  &s.inbreedingValues,
          &s.individualAssignments, &s.missingData,     &s.populationSummaries, &s.migrationRates,
          &s.acceptedChanges,       &s.frequencyHistograms, &s.likelihoodTrace, &s.likelihoodDistribution};
}

void writeIdentity(ByteWriter& w, const ContentIdentity& id) {
  w.u64(id.size);
  for (std::uint8_t b : id.hash) w.u8(b);
}

ContentIdentity readIdentity(ByteReader& r) {
  ContentIdentity id;
  id.size = r.u64();
  for (std::uint8_t& b : id.hash) b = r.u8();
  return id;
}

#ifndef _WIN32
std::string folderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
}
#endif

// The generator's words as the stream leaves them once it has started: the
// state and every table entry a value of the congruential step, 1..2^31 - 2.
bool isGeneratorState(const UniformRng& g) {
  auto inRange = [](std::int32_t v) { return v >= 1 && v <= 2147483646; };
  if (!inRange(g.idum) || !inRange(g.shuffleOutput)) return false;
  for (std::int32_t v : g.shuffleTable)
    if (!inRange(v)) return false;
  return true;
}

void writeGenerator(ByteWriter& w, const UniformRng& g) {
  w.i32(g.idum);
  w.i32(g.shuffleOutput);
  for (std::int32_t v : g.shuffleTable) w.i32(v);
}

UniformRng readGenerator(ByteReader& r) {
  UniformRng g;
  g.idum = r.i32();
  g.shuffleOutput = r.i32();
  for (std::int32_t& v : g.shuffleTable) v = r.i32();
  return g;
}

void writeCounters(ByteWriter& w, const ChangeCounters& n) {
  w.i32(n.nChangesP);
  w.i32(n.nChangesF);
  w.i32(n.nChangesM);
}

ChangeCounters readCounters(ByteReader& r) {
  ChangeCounters n;
  n.nChangesP = r.i32();
  n.nChangesF = r.i32();
  n.nChangesM = r.i32();
  if (n.nChangesP < 0 || n.nChangesF < 0 || n.nChangesM < 0) r.fail("its change counters are damaged");
  return n;
}

void writeTuning(ByteWriter& w, const WindowTuningState& t) {
  w.f64(t.deltap);
  w.f64(t.deltam);
  w.f64(t.deltaF);
  writeCounters(w, t.atBatchStart);
}

// A tuning state, whose counts at its batch start are at most the counters
// of the chain it tunes.
WindowTuningState readTuning(ByteReader& r, const ChangeCounters& counters) {
  WindowTuningState t;
  t.deltap = r.f64();
  t.deltam = r.f64();
  t.deltaF = r.f64();
  t.atBatchStart.nChangesP = r.i32();
  t.atBatchStart.nChangesF = r.i32();
  t.atBatchStart.nChangesM = r.i32();
  // Until its first batch a tuning keeps the windows the settings gave.
  if (!std::isfinite(t.deltap) || !std::isfinite(t.deltam) || !std::isfinite(t.deltaF))
    r.fail("its tuned windows are not numbers");
  const ChangeCounters& n = t.atBatchStart;
  if (n.nChangesP < 0 || n.nChangesF < 0 || n.nChangesM < 0 || n.nChangesP > counters.nChangesP ||
      n.nChangesF > counters.nChangesF || n.nChangesM > counters.nChangesM)
    r.fail("its tuning counts exceed its change counters");
  return t;
}

}  // namespace

std::string encodeCheckpoint(const RunCheckpoint& c) {
  ByteWriter body;
  body.i32(c.seedState);
  body.i32(c.iterations);
  body.i32(c.samplingFrequency);
  body.i32(c.burnIn);
  body.f64(c.deltap);
  body.f64(c.deltam);
  body.f64(c.deltaF);
  OutputSwitches switches = c.switches;
  for (int* flag : switchFlags(switches)) body.u8(static_cast<std::uint8_t>(*flag));
  body.u8(c.moveRules == MoveRules::Corrected ? 0 : 1);
  body.text(c.genotypePath);
  writeIdentity(body, c.genotypeFile);
  body.text(c.reportPath);
  body.text(c.reportWritingPath);
  writeIdentity(body, c.reportWritten);
  body.text(c.tracePath);
  writeIdentity(body, c.traceWritten);
  body.i32(c.doneIterations);
  body.i32(c.rng.idum);
  body.i32(c.rng.shuffleOutput);
  for (std::int32_t v : c.rng.shuffleTable) body.i32(v);
  body.i32(c.changes.nChangesP);
  body.i32(c.changes.nChangesF);
  body.i32(c.changes.nChangesM);
  body.text(c.chain);
  if (c.tuning) {
    body.u8(kTuningSection);
    writeTuning(body, *c.tuning);
  }
  if (c.heated) {
    const HeatedRecord& h = *c.heated;
    body.u8(kHeatedSection);
    body.u32(static_cast<std::uint32_t>(h.ladder.betas.size()));
    for (double beta : h.ladder.betas) body.f64(beta);
    body.i32(h.ladder.swapInterval);
    writeGenerator(body, h.swapRng);
    for (const SwapCounts& s : h.swaps) {
      body.u64(static_cast<std::uint64_t>(s.proposed));
      body.u64(static_cast<std::uint64_t>(s.accepted));
    }
    for (std::size_t k = 0; k + 1 < h.ladder.betas.size(); ++k) {
      writeGenerator(body, h.rngs[k]);
      body.text(h.chains[k]);
      // A tuned run's heated chains tune their own windows from their own counters.
      if (c.tuning) {
        writeCounters(body, h.changes[k]);
        writeTuning(body, h.tunings[k]);
      }
    }
  }

  if (c.joint) {
    body.u8(kJointSection);
    body.i32(c.joint->interval);
    body.u32(static_cast<std::uint32_t>(c.joint->counts.size()));
    for (const JointMoveCounts& n : c.joint->counts)
      for (int k = 0; k < 2; ++k) {
        body.u64(static_cast<std::uint64_t>(n.proposed[k]));
        body.u64(static_cast<std::uint64_t>(n.accepted[k]));
      }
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
  c.seedState = r.i32();
  c.iterations = r.i32();
  c.samplingFrequency = r.i32();
  c.burnIn = r.i32();
  c.deltap = r.f64();
  c.deltam = r.f64();
  c.deltaF = r.f64();
  for (int* flag : switchFlags(c.switches)) {
    const std::uint8_t v = r.u8();
    if (v > 1) r.fail("its output switches are damaged");
    *flag = v;
  }
  const std::uint8_t rules = r.u8();
  if (rules > 1) r.fail("its move rules are damaged");
  c.moveRules = rules == 0 ? MoveRules::Corrected : MoveRules::AsFirstPublished;
  c.genotypePath = r.text();
  c.genotypeFile = readIdentity(r);
  c.reportPath = r.text();
  c.reportWritingPath = r.text();
  c.reportWritten = readIdentity(r);
  c.tracePath = r.text();
  c.traceWritten = readIdentity(r);
  c.doneIterations = r.i32();
  c.rng.idum = r.i32();
  c.rng.shuffleOutput = r.i32();
  for (std::int32_t& v : c.rng.shuffleTable) v = r.i32();
  c.changes.nChangesP = r.i32();
  c.changes.nChangesF = r.i32();
  c.changes.nChangesM = r.i32();
  c.chain = r.text();
  // The sections after the chain, each in its order and only when the run has it.
  // kNoSection once every byte is read: a tag the file holds is never 0, so
  // that only what the encoder writes decodes.
  constexpr int kNoSection = -1;
  const auto nextSection = [&r] { return r.remaining() > 0 ? int{r.u8()} : kNoSection; };
  if (r.remaining() > 0) {
    int section = nextSection();
    if (section == kTuningSection) {
      c.tuning = readTuning(r, c.changes);
      section = nextSection();
    }
    if (section == kHeatedSection) {
      HeatedRecord h;
      const std::uint32_t chains = r.u32();
      if (chains < 2 || chains > kMaxHeatedChains) r.fail("its heated chains are damaged");
      for (std::uint32_t k = 0; k < chains; ++k) h.ladder.betas.push_back(r.f64());
      if (h.ladder.betas[0] != 1) r.fail("its heated chains are damaged");
      for (std::uint32_t k = 1; k < chains; ++k)
        if (!(h.ladder.betas[k] > 0 && h.ladder.betas[k] < h.ladder.betas[k - 1]))
          r.fail("its heated chains are damaged");
      h.ladder.swapInterval = r.i32();
      if (h.ladder.swapInterval < 1) r.fail("its heated chains are damaged");
      h.swapRng = readGenerator(r);
      h.swaps.resize(chains - 1);
      for (SwapCounts& s : h.swaps) {
        s.proposed = static_cast<std::int64_t>(r.u64());
        s.accepted = static_cast<std::int64_t>(r.u64());
        if (s.proposed < 0 || s.accepted < 0 || s.accepted > s.proposed) r.fail("its swap counts are damaged");
      }
      for (std::uint32_t k = 1; k < chains; ++k) {
        h.rngs.push_back(readGenerator(r));
        h.chains.push_back(r.text());
        if (c.tuning) {
          h.changes.push_back(readCounters(r));
          h.tunings.push_back(readTuning(r, h.changes.back()));
        }
      }
      c.heated = std::move(h);
      section = nextSection();
    }
    if (section == kJointSection) {
      JointRecord j;
      j.interval = r.i32();
      const std::uint32_t temperatures = r.u32();
      const std::uint32_t expected = c.heated ? static_cast<std::uint32_t>(c.heated->ladder.betas.size()) : 1;
      if (j.interval < 1 || temperatures != expected) r.fail("its joint moves are damaged");
      for (std::uint32_t t = 0; t < temperatures; ++t) {
        JointMoveCounts n;
        for (int k = 0; k < 2; ++k) {
          n.proposed[k] = static_cast<std::int64_t>(r.u64());
          n.accepted[k] = static_cast<std::int64_t>(r.u64());
          if (n.proposed[k] < 0 || n.accepted[k] < 0 || n.accepted[k] > n.proposed[k])
            r.fail("its joint move counts are damaged");
        }
        j.counts.push_back(n);
      }
      c.joint = std::move(j);
      // Only the tags alone may follow: other bytes are bytes after the contents.
      const bool tagFollows = r.remaining() > 0 &&
                              (r.peekU8() == kAlleleSweepSection || r.peekU8() == kBeyondCapacitySection);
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
  const std::string bytes = encodeCheckpoint(checkpoint);
  std::string temporary;
  auto fail = [&](int error) {
    platform::removeFile(temporary);
    throw CheckpointError("Can't write the checkpoint " + path + ": " + std::strerror(error));
  };
  const int fd = createTemporaryFile(path, 0644, temporary);
  if (fd < 0) throw CheckpointError("Can't write the checkpoint " + path + ": " + std::strerror(errno));
  if (!writeAllBytes(fd, bytes)) {
    const int error = errno;
    ::close(fd);
    fail(error);
  }
  if (platform::syncDescriptor(fd) != 0) {
    const int error = errno;
    ::close(fd);
    fail(error);
  }
  if (::close(fd) != 0 && errno != EINTR) fail(errno);
  if (platform::replaceFile(temporary, path) != 0) fail(errno);
  // The rename itself reaches the disk with the folder.
  // (Windows opens no folder as a file: the rename was written through.)
#ifndef _WIN32
  const int folder = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
#endif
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
