// The results file's reader on any bytes, as plot and the window's results
// use it. What it accepts is written again by the results writer to a
// document it reads back as the same (the writer's output is a fixed point),
// and the document and its two tables hold every name as names are written:
// valid UTF-8 without control characters, one record a line.
#include <algorithm>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "results/results_file.h"
#include "text_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace migrastat::results;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const ResultsOrError read = parseResultsJson(text, "fuzz.json");
  if (!read.error.empty()) return 0;
  const std::string written = resultsJson(read.results);
  checkWrittenLines(written);
  const ResultsOrError again = parseResultsJson(written, "written.json");
  FUZZ_CHECK(again.error.empty());
  FUZZ_CHECK(resultsJson(again.results) == written);
  for (const std::string& table : {migrationTsv(read.results), assignmentsTsv(read.results)}) {
    checkWrittenLines(table);
    // Every row has the header's fields.
    const std::size_t fields =
        static_cast<std::size_t>(std::count(table.begin(), table.begin() + static_cast<long>(table.find('\n')), '\t'));
    for (std::size_t start = 0; start < table.size();) {
      const std::size_t feed = table.find('\n', start);
      FUZZ_CHECK(feed != std::string::npos);
      FUZZ_CHECK(static_cast<std::size_t>(std::count(table.begin() + static_cast<long>(start),
                                                     table.begin() + static_cast<long>(feed), '\t')) == fields);
      start = feed + 1;
    }
  }
  return 0;
}
