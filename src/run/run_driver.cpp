#include "run/run_driver.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>

#include "data/data_echo.h"
#include "data/genotype_file.h"
#include "data/genotype_reader.h"
#include "model/chain_initialisation.h"
#include "numeric/number_format.h"
#include "numeric/uniform_source.h"
#include "report/posterior_tallies.h"
#include "report/summary_sections.h"
#include "run/run_failure.h"
#include "run/run_results.h"
#include "run/run_state.h"
#include "sampler/iteration_loop.h"

namespace migrastat {

const char* const kBannerLine = "Migrastat+ Inference of Recent Migrations Rates";
const char* const kAuthorshipLine = "Migrastat developers";

namespace {

bool namesSameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  return std::filesystem::equivalent(a, b, ec) && !ec;
}

// Ends the run with a line of the report that also becomes the message; the
// report, whole up to that line, replaces the previous one.
[[noreturn]] void failWithReportLine(Report& report, const std::string& text) {
  report.line(text);
  report.close();
  throw RunFailure(text);
}

std::string redrawLimitMessage(const ProposalRedrawLimit& limit) {
  const bool alleles = limit.window == ProposalWindow::AlleleFrequency;
  return std::string("The ") + (alleles ? "allele-frequency" : "migration-rate") + " proposal fell out of range " +
         std::to_string(kMaxProposalRedraws) + " times in a row: the window " + (alleles ? "deltap" : "deltam") +
         " of " + formatReal(limit.width) + " is too wide.";
}

// Reads the whole genotype file, once.
std::string readGenotypeBytes(GenotypeFile& file) {
  GenotypeFile::ReadResult read = file.readAll();
  switch (read.status) {
    case GenotypeFile::ReadStatus::Read: return std::move(read.bytes);
    case GenotypeFile::ReadStatus::TooLarge: throw RunFailure(genotypeFileTooLargeMessage(kGenotypeFileByteLimit));
    case GenotypeFile::ReadStatus::Failed: break;
  }
  throw RunFailure(genotypeFileReadFailedMessage(read.error));
}

RunOutcome analyse(Session& session, RunHost& host, const RunRequest& request, RunResults* results) {
  const std::string& path = request.genotypeFileName;
  std::optional<GenotypeFile> file = GenotypeFile::open(path);
  if (!file) throw RunFailure("You haven't opened a file yet.");

  RunSettings settings;
  readSettings(request.texts, settings, session.rng.idum);
  host.appendLogLine(settings.reportPath);
  host.resetProgress(settings.iterations, 1);
  const OutputSwitches switches = readSwitches(request.boxes);

  // Every check and pass below reads these bytes, not the file again.
  const std::string bytes = readGenotypeBytes(*file);
  file.reset();
  // A stop asked for while the file was read (a slow pipe) ends the run here.
  if (host.stopRequested()) return RunOutcome::Stopped;

  // Found before the report is created, so an earlier report survives.
  if (int line = findShortDataLineOfText(bytes))
    throw RunFailure("Line " + std::to_string(line) + " of the genotype file has fewer than five fields.");
  if (namesSameFile(settings.reportPath, path)) throw RunFailure("The report file must not be the genotype file.");
  Report report;
  if (!report.open(settings.reportPath)) throw RunFailure("Can't create output file");
  if (switches.userSettings) writeSettingsSection(report, settings);

  GenotypeFileContents contents = readGenotypeText(bytes);
  if (switches.genotypeInfo) writeDataEcho(report, contents);
  for (const std::string& line : readerLogLines(contents)) host.appendLogLine(line);
  if (auto excess = capacityExcess(contents)) failWithReportLine(report, *excess);
  if (contents.nPops < 2) failWithReportLine(report, "The data must hold at least two populations.");
  for (int l = 1; l <= contents.nLoci; ++l)
    if (contents.nAlleles[l] == 0)
      failWithReportLine(report, "Locus " + std::to_string(l) + " (" + *contents.labels.locusLabels.labelAt(l) +
                                     ") has no observed allele.");
  const std::unique_ptr<RunState> state = RunState::create();
  RunState& s = *state;
  transferGenotypes(std::move(contents), s.data);

  resetTallies(s.tallies);
  GeneratorUniforms uniforms(session.rng);
  const InitialScores initial = initialiseChain(s.data, s.chain, uniforms, report);
  host.appendLogLine("Initial log-L(M,t) is " + formatFixed(initial.logLMt));
  host.appendLogLine("Initial log-L(X) is " + formatFixed(initial.logLX));
  host.writeStandardOutput("log-L(X): " + formatReal(initial.logLX));
  finishInitialisation(s.data, s.chain);
  host.appendLogLine("");
  host.appendLogLine("Program is running...");
  if (switches.likelihoodTrace) writeTraceHeader(report);

  ChainContext chain{s.data, s.chain, uniforms, startingWindows(settings.deltap, settings.deltam, settings.deltaF),
                     s.changes, request.moveRules, request.engine};
  const IterationSchedule schedule{settings.iterations, settings.samplingFrequency, settings.burnIn};
  TallyRecorder tallies(s.tallies, report);
  std::optional<ObservedRecorder> observed;
  if (request.observer) {
    request.observer->chainStarting(s.data, settings);
    observed.emplace(tallies, *request.observer);
  }
  SampleRecorder& samples = observed ? static_cast<SampleRecorder&>(*observed) : tallies;
  bool finished;
  try {
    finished = runIterations(chain, schedule, switches.likelihoodTrace ? &report : nullptr, samples, host);
  } catch (const ProposalRedrawLimit& limit) {
    failWithReportLine(report, redrawLimitMessage(limit));
  }
  if (!finished) {
    report.abandon();
    return RunOutcome::Stopped;
  }
  if (request.observer) request.observer->chainFinished(s.changes, settings.iterations);

  finishTallies(s.tallies, s.data);
  writeSummarySections(report, s.tallies, s.data, switches, s.changes, request.moveRules);
  report.close();
  if (results) {
    collectRunResults(s.tallies, s.data, s.changes, settings, *results);
    results->genotypeFile = path;
    results->switches.clear();
    for (bool box : request.boxes) results->switches += box ? '1' : '0';
    results->moveRules = request.moveRules;
  }

  host.appendLogLine("");
  host.appendLogLine("Run is completed");
  return RunOutcome::Completed;
}

}  // namespace

RunOutcome runAnalysis(Session& session, RunHost& host, const RunRequest& request, RunResults* results) {
  host.appendLogLine(kBannerLine);
  host.appendLogLine(kAuthorshipLine);
  host.appendLogLine("");
  try {
    const RunOutcome outcome = analyse(session, host, request, results);
    if (outcome == RunOutcome::Stopped)
      host.showMessage("Run is stopped: the report " + request.texts.reportPath + " was not changed.");
    return outcome;
  } catch (const RunFailure& failure) {
    host.showMessage(failure.what());
    return RunOutcome::Failed;
  } catch (const ReportWriteFailure& failure) {
    host.showMessage(failure.what());
    return RunOutcome::Failed;
  }
}

}  // namespace migrastat
