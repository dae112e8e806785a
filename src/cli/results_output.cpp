#include "cli/results_output.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <system_error>

#include "cli/exit_status.h"
#include "results/results_file.h"

namespace migrastat::cli {
namespace {

bool sameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  if (std::filesystem::equivalent(a, b, ec) && !ec) return true;
  // Neither need exist yet: compare the absolute names the files would have.
  const auto canonicalA = std::filesystem::weakly_canonical(std::filesystem::absolute(a, ec), ec);
  if (ec) return false;
  const auto canonicalB = std::filesystem::weakly_canonical(std::filesystem::absolute(b, ec), ec);
  return !ec && canonicalA == canonicalB;
}

// Whether path can be written, leaving a file that was there as it was and
// removing one made only to find out.
bool canWrite(const std::string& path) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) return false;
  const bool existed = std::filesystem::exists(path, ec);
  const bool ok = std::ofstream(path, std::ios::binary | std::ios::app).is_open();
  if (ok && !existed) std::filesystem::remove(path, ec);
  return ok;
}

}  // namespace

std::string resultsPathProblem(const std::string& resultsPath, const RunRequest& request,
                               const std::string& tracePath) {
  for (const std::string& path :
       {resultsPath, results::migrationTsvPath(resultsPath), results::assignmentsTsvPath(resultsPath)}) {
    if (sameFile(path, request.genotypeFileName)) return "The results file must not be the genotype file.";
    if (sameFile(path, request.texts.reportPath)) return "The results file must not be the report file.";
    if (!tracePath.empty() && sameFile(path, tracePath)) return "The results file must not be the trace file.";
    if (!canWrite(path)) return "Can't write results file " + path;
  }
  return {};
}

int writeRunResults(const std::string& resultsPath, const RunResults& results) {
  const std::string error = results::writeResultsFiles(resultsPath, results);
  if (error.empty()) return kExitSuccess;
  std::cerr << error << '\n';
  return kExitFailure;
}

}  // namespace migrastat::cli
