/*
 * Settles the output names of a run and prints its answer at the end. The checks return a message
 * for the first problem found, or an empty string when there is none. They compare names through
 * sameFile, so two spellings of one file are caught, and resultsPathProblem also tries whether the
 * files can be written. writeRunAnswer flushes the stream it writes to, and answerLost, called
 * after it, reads from that stream's state whether the text got through.
 */
#include "cli/results_output.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <system_error>

#include "cli/exit_status.h"
#include "cli/run_messages.h"
#include "platform/system_files.h"
#include "report/output_file.h"
#include "results/answer.h"
#include "results/results_file.h"
#include "text/written_text.h"

namespace migrastat::cli {
namespace {

// equivalent catches links to one existing file; for files still to be made the resolved names are
// compared, so "./a.json" and "a.json" count as the same. Names that cannot be resolved count as
// different.
bool sameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  const std::filesystem::path pathA = platform::fsPath(a), pathB = platform::fsPath(b);
  if (std::filesystem::equivalent(pathA, pathB, ec) && !ec) return true;
  // Neither need exist yet: compare the absolute names the files would have.
  const auto canonicalA = std::filesystem::weakly_canonical(std::filesystem::absolute(pathA, ec), ec);
  if (ec) return false;
  const auto canonicalB = std::filesystem::weakly_canonical(std::filesystem::absolute(pathB, ec), ec);
  return !ec && canonicalA == canonicalB;
}

// Why path cannot be replaced by a file written beside it (empty when it
// can), leaving a file that was there as it was and removing the one made
// only to find out.
std::string writeProblem(const std::string& path) {
  platform::FileStatus info;
  const bool exists = platform::statPath(path, info) == 0;
  if (exists && S_ISDIR(info.st_mode)) return std::strerror(EISDIR);
  if (exists && platform::canWrite(path) != 0) return std::strerror(errno);
  // A device or pipe that may be written, such as /dev/null, is accepted without trying a file
  // beside it.
  if (exists && !S_ISREG(info.st_mode)) return {};
  std::string temporary;
  // The trial file tests the folder: write permission on an existing file does not show that a new
  // one can be made beside it.
  const int fd = createTemporaryFile(path, 0600, temporary);
  if (fd < 0) {
    // A writable file in a folder that is not is written in place.
    if (exists && (errno == EACCES || errno == EPERM)) return {};
    return whyCannotCreate(path, errno);
  }
  ::close(fd);
  platform::removeFile(temporary);
  return {};
}

}  // namespace

std::string resultsPathProblem(const std::string& resultsPath, const RunRequest& request,
                               const std::string& tracePath) {
  // The two tables take their names from the results file, so they are held to the same tests.
  for (const std::string& path :
       {resultsPath, results::migrationTsvPath(resultsPath), results::assignmentsTsvPath(resultsPath)}) {
    if (sameFile(path, request.genotypeFileName)) return "The results file must not be the genotype file.";
    if (sameFile(path, request.texts.reportPath)) return "The results file must not be the report file.";
    if (!tracePath.empty() && sameFile(path, tracePath)) return "The results file must not be the trace file.";
    if (const std::string problem = writeProblem(path); !problem.empty())
      return "Can't write results file " + path + ": " + problem;
  }
  return {};
}

std::string outputPrefix(const std::string& resultsPath, const std::string& reportPath) {
  if (!resultsPath.empty()) {
    const std::string suffix = ".json";
    // The name has to be longer than the suffix, so ".json" alone stays whole instead of giving an
    // empty prefix. "out/a.json" gives "out/a"; the comparison is case-sensitive, so "a.JSON" is
    // kept as it is.
    if (resultsPath.size() > suffix.size() &&
        resultsPath.compare(resultsPath.size() - suffix.size(), suffix.size(), suffix) == 0)
      return resultsPath.substr(0, resultsPath.size() - suffix.size());
    return resultsPath;
  }
  // stem drops only the last extension: "out/study.v2.txt" gives "out/study.v2".
  const std::filesystem::path report = platform::fsPath(reportPath);
  return platform::pathText(report.parent_path() / report.stem());
}

std::string tablesNameProblem(const std::string& tablesBase, const RunRequest& request, const std::string& tracePath) {
  for (const std::string& path : {results::migrationTsvPath(tablesBase), results::assignmentsTsvPath(tablesBase)}) {
    // An empty name is taken as no such file and passed over rather than compared.
    const auto clash = [&](const std::string& other, const char* what) {
      return !other.empty() && sameFile(path, other)
                 ? "The table " + path + " would be the " + what + "; choose another --output or --results."
                 : std::string();
    };
    for (const std::string& problem :
         {clash(request.genotypeFileName, "genotype file"), clash(request.texts.reportPath, "report"),
          clash(tracePath, "trace file"), clash(request.checkpoint.path, "checkpoint")})
      if (!problem.empty()) return problem;
  }
  return {};
}

void writeRunAnswer(std::ostream& out, const RunResults& results, const std::string& reportPath,
                    const std::string& resultsPath, const std::string& tablesBase) {
  out << '\n' << results::kAnswerHeading << '\n';
  out << "Report: " << text::writtenText(reportPath) << '\n';
  if (!resultsPath.empty()) out << "Results: " << text::writtenText(resultsPath) << '\n';
  if (!tablesBase.empty())
    out << "Tables: " << text::writtenText(results::migrationTsvPath(tablesBase)) << ", "
        << text::writtenText(results::assignmentsTsvPath(tablesBase)) << '\n';
  out << results::migrationMatrixText(results) << results::singleRunVerdict(results) << '\n';
  // Flushed here so that a failed write shows in the stream's state before answerLost looks at it.
  out.flush();
}

bool answerLost(const std::ostream& out, std::ostream& err) {
  if (out.good()) return false;
  // Copied before anything is written to err, which could change errno. When it holds 0, the
  // message falls back on EIO.
  const int error = errno;
  err << "Can't write standard output: " << std::strerror(error != 0 ? error : EIO)
      << "; the answer is in the report and the tables.\n";
  return true;
}

}  // namespace migrastat::cli
