#pragma once
// The answer of a run in a few lines of text, as the command line prints it
// at the end of a run and the window shows it over the matrix: the migration
// matrix with the populations' names, the rates at the bound marked, and the
// verdict; and the results of several chains pooled into one.
#include <cstddef>
#include <string>
#include <vector>

#include "run/run_results.h"

namespace migrastat::results {

// The first line of the answer block, after the log lines.
inline constexpr const char* kAnswerHeading = "== Answer ==";
// The width the matrix is wrapped to.
inline constexpr std::size_t kAnswerWidth = 100;

// Whether the non-migrant rate of population p is at its lower bound 2/3:
// its 95% interval reaches within 0.01 of it, as the chains' summary flags it.
bool nonMigrantRateAtBound(const RunResults& results, std::size_t p);
// Those rates by their trace names ("m[A][A]"), in population order.
std::vector<std::string> ratesAtBound(const RunResults& results);

// The verdict of a single run, in one line: it cannot show convergence, and
// which rates are at the bound.
std::string singleRunVerdict(const RunResults& results);

// The migration matrix, mean and 95% interval, rows "from", columns "into",
// with a line that says so first and a legend of the bound's mark when a rate
// has it; wrapped into blocks of columns no wider than width, with names too
// long for a column cut. Every line ends in a newline.
std::string migrationMatrixText(const RunResults& results, std::size_t width = kAnswerWidth);

// The results of chains of one analysis as one: sample counts and change
// counts added, means and sds over all samples, intervals from all stored
// samples together, assignments from the counts added. The settings, the
// populations and the file are the first chain's; seeds go to pooled.
RunResults poolResults(const std::vector<RunResults>& chains);

}  // namespace migrastat::results
