#pragma once
// The files of a run beside its report and the answer at the end of its
// standard output: the results file of `run --results`, checked before the
// run so that a long run does not end on a path that cannot be written; the
// tables every run writes, named from its output prefix; the answer block.
#include <ostream>
#include <string>

#include "run/run_driver.h"
#include "run/run_results.h"

namespace migrastat::cli {

// Empty when the results file (and its tables) can be written for this run
// beside its report, genotype file and trace (tracePath, when it writes one),
// otherwise the message.
std::string resultsPathProblem(const std::string& resultsPath, const RunRequest& request,
                               const std::string& tracePath = {});

// The output prefix of a run: the name its tables (PREFIX.migration.tsv,
// PREFIX.assignments.tsv) and, with --chains, the pooled results
// (PREFIX.pooled.json and its tables) are made from. It is the --results name
// without ".json" when one is given, else the report's name without its
// extension ("out/study.txt" -> "out/study").
std::string outputPrefix(const std::string& resultsPath, const std::string& reportPath);

// The results path whose tables are the default tables of prefix: the
// results file itself when one is given, else the prefix (no JSON is written
// there).
inline std::string tablesBase(const std::string& resultsPath, const std::string& prefix) {
  return resultsPath.empty() ? prefix : resultsPath;
}

// Empty when the tables of tablesBase name none of the run's other files
// (genotype file, report, trace, checkpoint), otherwise the message.
std::string tablesNameProblem(const std::string& tablesBase, const RunRequest& request,
                              const std::string& tracePath = {});

// The answer block of a single run at the end of its standard output: the
// report, the results file (when resultsPath is not empty) and the tables of
// tablesBase (when not empty), the migration matrix and the verdict.
void writeRunAnswer(std::ostream& out, const RunResults& results, const std::string& reportPath,
                    const std::string& resultsPath, const std::string& tablesBase);
// Whether out could not be written after the answer, said on err when so.
bool answerLost(const std::ostream& out, std::ostream& err);

}  // namespace migrastat::cli
