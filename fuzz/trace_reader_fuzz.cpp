// The trace reader on any bytes, as diagnose and plot use it. What it reads
// is consistent (unique written column names, one value per column and
// sample, increasing states), written again by the trace writer it reads back
// as the same, and its summary with a copy of itself, as a table, TSV and
// JSON, holds every name as names are written and parses as JSON.
#include <cmath>
#include <cstdint>
#include <set>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "cli/summary_output.h"
#include "diagnose/chain_summary.h"
#include "diagnose/trace_file.h"
#include "diagnose/trace_writer.h"
#include "fuzz_check.h"
#include "text_check.h"

namespace {

using namespace migrastat;

bool same(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  const diagnose::TraceOrError read = diagnose::readTrace(in, "fuzz.log");
  if (!read.error.empty()) return 0;
  const diagnose::Trace& t = read.trace;
  FUZZ_CHECK(!t.columns.empty() && !t.states.empty() && t.values.size() == t.columns.size());
  std::set<std::string> names{t.stateName};
  for (const std::string& column : t.columns) {
    FUZZ_CHECK(text::isWrittenAsIs(column) && !column.empty());
    FUZZ_CHECK(names.insert(column).second);
  }
  for (std::size_t s = 1; s < t.states.size(); ++s) FUZZ_CHECK(t.states[s - 1] < t.states[s]);
  for (const std::vector<double>& v : t.values) FUZZ_CHECK(v.size() == t.samples());

  // Written again, without its comments, it reads back as the same.
  std::ostringstream out;
  {
    diagnose::TraceWriter writer(out, {}, t.stateName, t.columns);
    std::vector<double> row(t.columns.size());
    for (std::size_t s = 0; s < t.samples(); ++s) {
      for (std::size_t k = 0; k < row.size(); ++k) row[k] = t.values[k][s];
      writer.writeRow(t.states[s], row);
    }
  }
  std::istringstream back(out.str());
  const diagnose::TraceOrError again = diagnose::readTrace(back, "written.log");
  FUZZ_CHECK(again.error.empty());
  FUZZ_CHECK(again.trace.columns == t.columns && again.trace.states == t.states);
  for (std::size_t k = 0; k < t.columns.size(); ++k)
    for (std::size_t s = 0; s < t.samples(); ++s) FUZZ_CHECK(same(again.trace.values[k][s], t.values[k][s]));

  // The summary of two chains, as diagnose writes it.
  const std::vector<diagnose::Trace> traces{t, again.trace};
  const diagnose::SummaryOrError summary = diagnose::summariseTraces(traces, 0.25);
  if (!summary.error.empty()) return 0;
  std::ostringstream table, tsv, json;
  diagnose::writeSummaryTable(table, summary.summary);
  diagnose::writeSummaryTsv(tsv, summary.summary);
  cli::writeSummaryJson(json, summary.summary, traces);
  checkWrittenLines(table.str());
  checkWrittenLines(tsv.str());
  checkWrittenLines(json.str());
  FUZZ_CHECK(!nlohmann::json::parse(json.str(), nullptr, false).is_discarded());
  return 0;
}
