#include "checkpoint/run_checkpoint.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "checkpoint/byte_codec.h"
#include "checkpoint/checkpoint_error.h"

namespace migrastat {

const char* const kProgramVersion = MIGRASTAT_VERSION;

namespace {

constexpr std::string_view kMagic = "MIGRASTAT CHECKPOINT\n";
constexpr std::size_t kChecksumSize = 16;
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

std::string folderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
}

std::string temporaryPathFor(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return folder + "." + name + "." + std::to_string(::getpid()) + ".tmp";
}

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
  if (c.heated) {
    const HeatedRecord& h = *c.heated;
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
    }
  }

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
  if (r.remaining() > 0) {
    HeatedRecord h;
    const std::uint32_t chains = r.u32();
    if (chains < 2 || chains > kMaxHeatedChains) r.fail("its heated chains are damaged");
    for (std::uint32_t k = 0; k < chains; ++k) h.ladder.betas.push_back(r.f64());
    if (h.ladder.betas[0] != 1) r.fail("its heated chains are damaged");
    for (std::uint32_t k = 1; k < chains; ++k)
      if (!(h.ladder.betas[k] > 0 && h.ladder.betas[k] < h.ladder.betas[k - 1])) r.fail("its heated chains are damaged");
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
    }
    c.heated = std::move(h);
  }
  r.expectEnd();

  if (c.samplingFrequency < 1 || c.iterations < 0 || c.doneIterations < 0 || c.doneIterations > c.iterations)
    r.fail("its iteration counts are not those of a run");
  if (c.changes.nChangesP < 0 || c.changes.nChangesF < 0 || c.changes.nChangesM < 0 ||
      c.changes.nChangesP > c.doneIterations || c.changes.nChangesF > c.doneIterations ||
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
  const std::string temporary = temporaryPathFor(path);
  auto fail = [&](int error) {
    ::unlink(temporary.c_str());
    throw CheckpointError("Can't write the checkpoint " + path + ": " + std::strerror(error));
  };
  int fd;
  do fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) throw CheckpointError("Can't write the checkpoint " + path + ": " + std::strerror(errno));
  std::string_view rest = bytes;
  while (!rest.empty()) {
    const ssize_t n = ::write(fd, rest.data(), rest.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      fail(error);
    }
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  if (::fsync(fd) != 0) {
    const int error = errno;
    ::close(fd);
    fail(error);
  }
  if (::close(fd) != 0 && errno != EINTR) fail(errno);
  if (std::rename(temporary.c_str(), path.c_str()) != 0) fail(errno);
  // The rename itself reaches the disk with the folder.
  const int folder = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
}

RunCheckpoint readCheckpointFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw CheckpointError("Can't read the checkpoint " + path + ": " + std::strerror(errno));
  std::string bytes;
  char buffer[1 << 16];
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
    if (bytes.size() > kCheckpointByteLimit)
      throw CheckpointError("The checkpoint " + path + " is refused: it is larger than any checkpoint can be.");
  }
  if (in.bad()) throw CheckpointError("Can't read the checkpoint " + path + ".");
  return decodeCheckpoint(bytes, path);
}

std::string checkpointWriteProblem(const std::string& path) {
  if (path.empty() || path.back() == '/') return "it names a folder";
  const std::string temporary = temporaryPathFor(path);
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return std::strerror(errno);
  ::close(fd);
  ::unlink(temporary.c_str());
  return {};
}

}  // namespace migrastat
