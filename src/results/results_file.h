#pragma once
// The results file of a run: its estimates as one JSON document (described by
// schema/results.schema.json), and two tab-separated tables beside it for
// spreadsheets, the migration matrix and the individual assignments.
#include <string>

#include "run/run_results.h"

namespace migrastat::results {

inline constexpr const char* kFormatName = "migrastat-results";
inline constexpr int kFormatVersion = 1;

// The time classes of an assignment, time 0 first.
inline constexpr const char* kTimeClassNames[nTimeClasses] = {"non-migrant", "migrant", "offspring of a migrant"};

// The document as text, two-space indented with every row of numbers on one
// line, ending in a newline.
std::string resultsJson(const RunResults& results);
std::string migrationTsv(const RunResults& results);
std::string assignmentsTsv(const RunResults& results);

// The tables' names beside the results file: NAME.json gives
// NAME.migration.tsv and NAME.assignments.tsv (any other name gets the
// suffixes appended).
std::string migrationTsvPath(const std::string& resultsPath);
std::string assignmentsTsvPath(const std::string& resultsPath);

// Writes the document and both tables. Returns an empty text on success,
// otherwise the message naming the file that could not be written.
std::string writeResultsFiles(const std::string& resultsPath, const RunResults& results);
// Writes only the tables, as writeResultsFiles would beside resultsPath.
std::string writeTableFiles(const std::string& resultsPath, const RunResults& results);

struct ResultsOrError {
  RunResults results;
  std::string error;  // empty on success
};

// Reads a results document back (a file this program wrote, or one of the
// same form). Settings the document does not hold keep their defaults.
ResultsOrError parseResultsJson(const std::string& text, const std::string& source);
ResultsOrError readResultsFile(const std::string& path);

}  // namespace migrastat::results
