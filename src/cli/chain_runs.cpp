/*
 * Runs one analysis as several chains with consecutive seeds on a pool of threads, then joins what
 * they leave into a summary and one pooled answer. runChains settles and compares every file name
 * first, opens the traces, lets the threads work, and puts the traces into place before the
 * summary is made from them by path. A chain's slot is touched by one worker while the pool runs
 * and by the calling thread only after the join, so the lock guards just the two output streams.
 * SingleTrace keeps the trace of a single run: open or chainResuming comes first, finish last.
 */
#include "cli/chain_runs.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "cli/cli_host.h"
#include "cli/exit_status.h"
#include "cli/results_output.h"
#include "cli/run_messages.h"
#include "cli/run_trace.h"
#include "cli/stop_signal.h"
#include "cli/summary_output.h"
#include "diagnose/chain_summary.h"
#include "platform/system_files.h"
#include "results/answer.h"
#include "results/results_file.h"
#include "run/run_host.h"
#include "run/run_results.h"
#include "run/run_settings.h"
#include "run/session.h"
#include "run/text_conversion.h"
#include "text/written_text.h"

namespace migrastat::cli {
namespace {

namespace fs = std::filesystem;

// Keeps the folder of path and replaces its last part: "out/run.txt" with "x.log" gives
// "out/x.log", and a bare "run.txt" gives "x.log".
std::string withName(const std::string& path, const std::string& name) {
  return platform::pathText(platform::fsPath(path).parent_path() / platform::fsPath(name));
}

// The log lines and messages of one chain among several: every line whole,
// prefixed with the chain's seed, so that parallel chains stay readable.
class ChainHost final : public RunHost {
 public:
  // The lock and both streams are kept by reference, so they must outlive the host, and hosts that
  // write to the same streams must be given the same lock.
  ChainHost(std::string prefix, bool quiet, std::mutex& lock, std::ostream& out, std::ostream& err)
      : prefix_(std::move(prefix)), quiet_(quiet), lock_(lock), out_(out), err_(err) {}
  void appendLogLine(const std::string& line) override {
    // rfind from position 0 can match only at the start of the line, so quiet drops the progress
    // lines and lets through a line that merely contains that text.
    if (!(quiet_ && line.rfind("Number of iterations is: ", 0) == 0)) put(out_, line);
  }
  void writeStandardOutput(const std::string& line) override { put(out_, line); }
  // Said when the chain ends, with its cause, in one block (sayMessages), so
  // that the lines of chains failing at once do not interleave.
  void showMessage(const std::string& text) override {
    lastMessage_ = text;
    // The hold applies to the last message alone, so a later plain message cancels the one an
    // earlier failure set.
    heldBack_ = false;
    messages_.push_back(text);
  }
  void showFailure(const std::string& text, const RunFailureFacts& facts) override {
    // showMessage clears heldBack_, so it has to run before heldBack_ is set from the facts.
    showMessage(text);
    facts_ = facts;
    heldBack_ = causeGoesFirst(facts);
  }
  void resetProgress(int, int) override {}
  void stepProgressBy(int) override {}
  void processPendingMessages() override {}
  bool stopRequested() override { return stopSignalled(); }

  // The chain's messages and, when not empty, the cause of its failure, as
  // one block of standard error: the messages first, the cause after them,
  // except that a message held back (causeGoesFirst) follows its cause.
  void sayMessages(const std::string& cause) {
    std::vector<std::string> lines = messages_;
    // With messages A and B, B held back, and cause C, the block reads A, C, B; without the hold
    // it reads A, B, C. An empty cause leaves A, B either way.
    const bool last = heldBack_ && !lines.empty();
    if (last) lines.pop_back();
    if (!cause.empty()) lines.push_back(cause);
    if (last) lines.push_back(lastMessage_);
    // Taken once around the whole loop: locking line by line would let another chain's lines in
    // between.
    const std::lock_guard<std::mutex> hold(lock_);
    for (const std::string& line : lines) err_ << prefix_ << text::writtenText(line) << '\n';
    messages_.clear();
  }
  // Standard output could not be written: said once for every chain.
  bool outputLost() const { return outputLost_; }
  const std::string& lastMessage() const { return lastMessage_; }
  const RunFailureFacts& failureFacts() const { return facts_; }

 private:
  void put(std::ostream& stream, const std::string& line) {
    const std::lock_guard<std::mutex> hold(lock_);
    if (&stream == &out_) {
      // A stream already bad, perhaps through another chain's write, is only noted here and
      // nothing is said; the host whose own write fails goes on to noteLostOutput. That call also
      // gets err_, so it stays under the lock.
      if (outputLost_ || !out_.good()) {
        outputLost_ = true;
        return;
      }
      stream << prefix_ << text::writtenText(line) << '\n';
      noteLostOutput(out_, err_, outputLost_);
      return;
    }
    stream << prefix_ << text::writtenText(line) << '\n';
  }
  std::string prefix_;
  bool quiet_;
  std::mutex& lock_;
  std::ostream& out_;
  std::ostream& err_;
  std::string lastMessage_;
  std::vector<std::string> messages_;
  bool heldBack_ = false;
  RunFailureFacts facts_;
  bool outputLost_ = false;
};

// Whether two names are one file: the same path once made absolute and
// normal, or, for files that exist, the same file.
bool sameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  const fs::path pathA = platform::fsPath(a), pathB = platform::fsPath(b);
  // Compares the names as text, which also works for files that do not exist yet: "x/../run.txt"
  // equals "run.txt". Links are not followed here; the equivalence test below finds those for
  // existing files.
  if (fs::absolute(pathA, ec).lexically_normal() == fs::absolute(pathB, ec).lexically_normal()) return true;
  return fs::equivalent(pathA, pathB, ec) && !ec;
}

// What one chain owns, from its names to its estimates. The observer is built on traceFile's
// stream and is declared after it, so it is destroyed first. The outcome starts as Failed, so a
// chain counts as completed only when its run says so.
struct Chain {
  long long seed = 0;
  std::string report;
  std::string trace;
  StagedFile traceFile;
  std::unique_ptr<RunTrace> observer;
  RunOutcome outcome = RunOutcome::Failed;
  std::string results;   // --results: this chain's results file
  std::string tables;    // the name its tables are made from
  RunResults estimates;  // what the run leaves for it
};

// The staged file reports an errno value, 0 for success, which becomes the text of the message.
bool openTrace(const std::string& path, StagedFile& file, std::ostream& err) {
  const int error = file.open(path);
  if (error == 0) return true;
  err << "Can't create trace file " << path << ": " << std::strerror(error) << '\n';
  return false;
}

// The trace of a completed run goes into place; that of a run that failed
// or was stopped is dropped, and the previous trace stays, as the report
// does. A trace a checkpoint names is left for the resumed run.
bool closeTrace(const std::string& path, StagedFile& file, bool completed, bool namedByCheckpoint, std::ostream& err) {
  if (!completed) {
    if (namedByCheckpoint)
      file.release();
    else
      file.abandon();
    // Dropping a trace is not a write failure; that the run did not complete is for the caller to
    // judge from its outcome.
    return true;
  }
  const int error = file.commit();
  if (error == 0) return true;
  err << "Can't write trace file " << path << ": " << std::strerror(error) << '\n';
  return false;
}

}  // namespace

// Puts the seed before the last extension: "out/run.txt" with seed 7 gives "out/run.seed7.txt",
// and "run.tar.gz" gives "run.tar.seed7.gz".
std::string chainFileName(const std::string& path, long long seed) {
  const fs::path p = platform::fsPath(path);
  return withName(path,
                  platform::pathText(p.stem()) + ".seed" + std::to_string(seed) + platform::pathText(p.extension()));
}

// Made from the report's name without its extension: "out/run.txt" with seed 7 gives
// "out/run.seed7.trace.log".
std::string defaultChainTraceName(const std::string& reportPath, long long seed) {
  const std::string stem = platform::pathText(platform::fsPath(reportPath).stem());
  return withName(reportPath, stem + ".seed" + std::to_string(seed) + ".trace.log");
}

// Gives a stem such as "out/run.summary", to which the caller appends its suffixes as plain text;
// replacing the extension instead would lose ".summary".
std::string summaryStem(const std::string& reportPath) {
  return withName(reportPath, platform::pathText(platform::fsPath(reportPath).stem()) + ".summary");
}

int SingleTrace::open(const RunRequest& request, const std::string& path, std::ostream& err) {
  // The names are compared before the file is opened, so a refused name creates nothing.
  if (sameFile(path, request.genotypeFileName) || sameFile(path, request.texts.reportPath)) {
    err << "The trace file must be neither the genotype file nor the report.\n";
    return kExitUsage;
  }
  if (!request.checkpoint.path.empty() && sameFile(path, request.checkpoint.path)) {
    err << "The trace file must not be the checkpoint.\n";
    return kExitUsage;
  }
  path_ = path;
  if (!openTrace(path_, file_, err)) return kExitFailure;
  // Set only once the file is open: finish takes an empty trace_ to mean that there is no trace to
  // close.
  trace_ = std::make_unique<RunTrace>(file_.stream(),
                                      TraceOrigin{request.genotypeFileName, request.moveRules, request.heated});
  return kExitSuccess;
}

std::optional<std::uint64_t> SingleTrace::flushKeptFile() { return file_.flush(); }

std::string SingleTrace::keptFileError() const {
  return file_.error() != 0 ? std::strerror(file_.error()) : std::string();
}

bool SingleTrace::chainResuming(const std::string& path, std::uint64_t length, const GenotypeData& data,
                                const RunSettings& settings, std::int32_t doneIterations) {
  // What the run wrote after its checkpoint, up to its stop, is cut off.
  if (file_.resume(path, length) != 0) return false;
  // From here on finish leaves the file of an uncompleted run in place, since a checkpoint still
  // refers to it.
  namedByCheckpoint_ = true;
  // The path given may be that of the temporary file; messages then name the file it is to become.
  path_ = temporaryFileTarget(path).empty() ? path : temporaryFileTarget(path);
  trace_ = std::make_unique<RunTrace>(file_.stream(), TraceOrigin{});
  trace_->chainResuming(data, settings, doneIterations);
  return true;
}

bool SingleTrace::finish(bool completed, std::ostream& err) {
  if (!trace_) return true;
  return closeTrace(path_, file_, completed, namedByCheckpoint_, err);
}

int runChains(const RunRequest& request, const ChainOptions& options, std::ostream& out, std::ostream& err) {
  // The first seed is read as the run reads it, so a bad text gets the run's message.
  std::optional<std::int32_t> first;
  try {
    first = readSeed(request.texts);
  } catch (const RunFailure& failure) {
    err << failure.what() << '\n';
    const std::string cause = failureCause(failure.facts(), request);
    if (!cause.empty()) err << cause << '\n';
    return kExitFailure;
  }
  // Widened before the sum, which could pass 32 bits: first seed 2147483646 with 3 chains gives
  // 2147483648 and is refused, while 2 chains end exactly on the largest seed and are accepted.
  const long long last = static_cast<long long>(*first) + options.chains - 1;
  if (last > INT32_MAX) {
    err << "--chains " << options.chains << " from seed " << *first << " passes the largest seed " << INT32_MAX
        << ".\n";
    return kExitUsage;
  }

  // Sized once and never resized, because each observer is tied to the stream in its slot and the
  // threads index the slots. options.chains must be at least 1: the thread clamp and front() below
  // rely on it.
  std::vector<Chain> chains(static_cast<std::size_t>(options.chains));
  // Collects the genotype file and the files the chains, summary and pooled results will use, so
  // that one comparison of all pairs covers them.
  std::vector<std::string> names = {request.genotypeFileName};
  const std::string stem = summaryStem(request.texts.reportPath);
  const std::string prefix = outputPrefix(options.resultsPath, request.texts.reportPath);
  for (std::size_t k = 0; k < chains.size(); ++k) {
    Chain& c = chains[k];
    c.seed = *first + static_cast<long long>(k);
    c.report = chainFileName(request.texts.reportPath, c.seed);
    c.trace = options.tracePath.empty() ? defaultChainTraceName(request.texts.reportPath, c.seed)
                                        : chainFileName(options.tracePath, c.seed);
    names.push_back(c.report);
    names.push_back(c.trace);
    if (!options.resultsPath.empty()) {
      c.results = chainFileName(options.resultsPath, c.seed);
      names.push_back(c.results);
    }
    c.tables = tablesBase(c.results, prefix + ".seed" + std::to_string(c.seed));
    names.insert(names.end(), {results::migrationTsvPath(c.tables), results::assignmentsTsvPath(c.tables)});
  }
  for (const char* suffix : {".txt", ".tsv", ".json"}) names.push_back(stem + suffix);
  // The results of the chains pooled.
  const std::string pooledPath = prefix + ".pooled.json";
  names.insert(names.end(),
               {pooledPath, results::migrationTsvPath(pooledPath), results::assignmentsTsvPath(pooledPath)});
  // Done before a trace is opened. For example, --output run.txt with --trace run.txt turns both
  // the report and the trace of seed 7 into run.seed7.txt, which is refused.
  for (std::size_t a = 0; a < names.size(); ++a)
    for (std::size_t b = a + 1; b < names.size(); ++b)
      if (sameFile(names[a], names[b])) {
        err << "Two files of the chains would be " << names[b] << "; choose another --output or --trace.\n";
        return kExitUsage;
      }
  for (const Chain& c : chains)
    if (!c.results.empty())
      if (const std::string problem = resultsPathProblem(c.results, request); !problem.empty()) {
        err << problem << '\n';
        return kExitFailure;
      }
  // Every trace is opened before the first thread starts, so one that cannot be created ends the
  // run before a chain has begun.
  for (Chain& c : chains) {
    if (!openTrace(c.trace, c.traceFile, err)) return kExitFailure;
    const std::string& input = options.inputName.empty() ? request.genotypeFileName : options.inputName;
    c.observer =
        std::make_unique<RunTrace>(c.traceFile.stream(), TraceOrigin{input, request.moveRules, request.heated});
  }

  unsigned threads = options.threads > 0 ? static_cast<unsigned>(options.threads) : std::thread::hardware_concurrency();
  // hardware_concurrency may return 0, which becomes 1 thread; 8 threads for 3 chains become 3, as
  // more would find no work.
  threads = std::clamp(threads, 1u, static_cast<unsigned>(chains.size()));
  std::mutex lines;
  std::atomic<std::size_t> next{0};
  // Each chain builds its own session (generator), host and run state; the
  // threads share only the two output streams, behind the lock.
  const auto work = [&]() {
    // The atomic increment hands each index to one thread, and a thread leaves at its first index
    // past the end. With 3 chains and 2 threads, the counter finishes at 5.
    for (std::size_t k; (k = next++) < chains.size();) {
      Chain& c = chains[k];
      // A copy for each chain, since seed, report path and observer differ. The seed goes in as
      // text because the run converts it from text itself.
      RunRequest chainRequest = request;
      chainRequest.texts.seed = std::to_string(c.seed);
      chainRequest.texts.reportPath = c.report;
      chainRequest.observer = c.observer.get();
      ChainHost host("[seed " + std::to_string(c.seed) + "] ", options.quiet, lines, out, err);
      std::string cause;
      try {
        auto session = Session::create();
        // After a stop signal the chains not yet begun do not begin.
        c.outcome = stopSignalled() ? RunOutcome::Stopped : runAnalysis(*session, host, chainRequest, &c.estimates);
        if (!options.inputName.empty()) c.estimates.genotypeFile = options.inputName;  // not a converted copy
        if (c.outcome == RunOutcome::Failed) {
          RunRequest asGiven = chainRequest;  // the cause names the file given, not a converted copy
          if (!options.inputName.empty()) asGiven.genotypeFileName = options.inputName;
          cause = failureCause(host.failureFacts(), asGiven);
        }
      } catch (const std::exception& e) {
        // An exception that left the thread's function would end the whole process, so it becomes
        // this chain's message and failure, and the other chains go on.
        host.showMessage(e.what());
        c.outcome = RunOutcome::Failed;
      }
      host.sayMessages(cause);
    }
  };
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) pool.emplace_back(work);
  // After the joins the slots are read here without a lock; the workers' writes are complete and
  // visible.
  for (std::thread& t : pool) t.join();
  out.flush();

  bool allCompleted = true;
  bool stopped = false;
  for (Chain& c : chains) {
    // Completed chains put their traces into place even when another chain failed; the others'
    // traces are abandoned, as no checkpoint names them.
    const bool written = closeTrace(c.trace, c.traceFile, c.outcome == RunOutcome::Completed, false, err);
    bool resultsWritten = true;
    if (c.outcome == RunOutcome::Completed) {
      const std::string error = c.results.empty() ? results::writeTableFiles(c.tables, c.estimates)
                                                  : results::writeResultsFiles(c.results, c.estimates);
      if (!error.empty()) err << error << '\n';
      resultsWritten = error.empty();
    }
    allCompleted &= written && resultsWritten && c.outcome == RunOutcome::Completed;
    stopped |= c.outcome == RunOutcome::Stopped;
  }
  // Tested before the failures, so a run with one chain stopped and another failed exits as
  // stopped.
  if (stopped) {
    err << "Stopped by a signal: no summary.\n";
    return kExitStopped;
  }
  if (!allCompleted) {
    err << "Not every chain completed: no summary.\n";
    return kExitFailure;
  }

  SummaryRequest summary;
  summary.tablePath = stem + ".txt";
  summary.tsvPath = stem + ".tsv";
  summary.jsonPath = stem + ".json";
  for (const Chain& c : chains) {
    summary.tracePaths.push_back(c.trace);
    // Acceptance comes from the observers in memory, in the same order as the trace paths, so the
    // two lists must be filled together.
    summary.acceptance.push_back(c.observer->acceptance());
  }
  out << '\n' << "Summary of the chains' traces:\n";
  diagnose::Summary diagnosis;
  const int status = writeChainSummary(summary, out, err, &diagnosis);
  if (status != kExitSuccess) return status;
  out << '\n'
      << "Summary written to " << summary.tablePath << ", " << summary.tsvPath << " and " << summary.jsonPath << '\n';

  // The answer: the chains pooled, with the summary's verdict.
  std::vector<RunResults> estimates;
  for (const Chain& c : chains) estimates.push_back(c.estimates);
  RunResults pooled = results::poolResults(estimates);
  // Agreement and verdict are filled in before the pooled file is written, so that the file
  // carries them too.
  pooled.pooled->agree = !diagnose::chainsDisagree(diagnosis);
  pooled.pooled->verdict = diagnose::convergenceVerdict(diagnosis);
  const std::string error = results::writeResultsFiles(pooledPath, pooled);
  // A failed write does not end the run here: the answer is still printed, without the line naming
  // the pooled files, and the exit status reports the failure.
  if (!error.empty()) err << error << '\n';
  out << '\n' << results::kAnswerHeading << '\n';
  out << "Reports: " << text::writtenText(chains.front().report);
  // One chain names its report alone, two are joined by "and", and three or more show the first
  // "to" the last.
  if (chains.size() > 1) out << (chains.size() > 2 ? " to " : " and ") << text::writtenText(chains.back().report);
  out << '\n' << "Summary: " << text::writtenText(summary.tablePath) << '\n';
  if (error.empty())
    out << "Pooled results: " << text::writtenText(pooledPath) << ", "
        << text::writtenText(results::migrationTsvPath(pooledPath)) << ", "
        << text::writtenText(results::assignmentsTsvPath(pooledPath)) << '\n';
  out << "Pooled over the " << chains.size() << " chains (seeds " << chains.front().seed
      << (chains.size() > 1 ? " to " + std::to_string(chains.back().seed) : std::string()) << ").\n";
  out << results::migrationMatrixText(pooled);
  const std::vector<std::string>& verdict = pooled.pooled->verdict;
  // Further verdict lines are indented by the width of "Verdict: ", so the text lines up.
  for (std::size_t k = 0; k < verdict.size(); ++k) out << (k == 0 ? "Verdict: " : "         ") << verdict[k] << '\n';
  out.flush();
  // Asked after the flush, because a buffered write may fail only then.
  if (answerLost(out, err)) return kExitFailure;
  return error.empty() ? kExitSuccess : kExitFailure;
}

}  // namespace migrastat::cli
