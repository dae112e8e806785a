/*
 * Reads a tab-separated trace into columns of numbers, and lays out the samples a run holds in
 * memory as the same kind of table. The reader takes one line at a time: the first line that is
 * neither blank nor a comment fixes the number of columns, and each later one must match it and
 * parse in full. The first problem ends the read with a message.
 */
#include "results/trace_table.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <limits>
#include <string_view>

namespace migrastat::results {
namespace {

// The views point into the caller's line and last only while it is unchanged. Empty fields are
// kept: a, tab, tab, b gives three fields.
std::vector<std::string_view> splitTabs(std::string_view line) {
  std::vector<std::string_view> fields;
  for (std::size_t start = 0;;) {
    const std::size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
    if (tab == std::string_view::npos) return fields;
    start = tab + 1;
  }
}

// from_chars takes no leading plus, so one is dropped first. The test of end refuses trailing
// text: 1.5x fails although 1.5 was read.
bool parseReal(std::string_view text, double& value) {
  if (text == "NaN") return value = std::numeric_limits<double>::quiet_NaN(), true;
  if (text == "Infinity") return value = std::numeric_limits<double>::infinity(), true;
  if (text == "-Infinity") return value = -std::numeric_limits<double>::infinity(), true;
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return !text.empty() && ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

TraceOrError readTraceTable(const std::string& path) {
  TraceOrError result;
  TraceTable& t = result.trace;
  t.source = path;
  std::size_t lineNumber = 0;
  // Returns a copy of result with whatever was read so far, so a caller must look at error before
  // using the trace.
  const auto fail = [&](const std::string& what) {
    result.error = path + (lineNumber ? ":" + std::to_string(lineNumber) : std::string()) + ": " + what;
    return result;
  };
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail("cannot open the trace");
  bool haveHeader = false;
  std::string line;
  while (std::getline(in, line)) {
    ++lineNumber;
    // The stream is binary, so a CRLF line still carries its carriage return, which would spoil
    // the last field.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    if (line.front() == '#') {
      if (!haveHeader) t.comments.push_back(line.substr(1));
      continue;
    }
    const std::vector<std::string_view> fields = splitTabs(line);
    if (!haveHeader) {
      if (fields.size() < 2) return fail("the header names no column after the state column");
      t.stateName = fields[0];
      t.columns.assign(fields.begin() + 1, fields.end());
      t.values.resize(t.columns.size());
      haveHeader = true;
      continue;
    }
    if (fields.size() != t.columns.size() + 1)
      return fail(std::to_string(fields.size()) + " fields where the header has " +
                  std::to_string(t.columns.size() + 1));
    double state = 0;
    if (!parseReal(fields[0], state) || state != std::floor(state))
      return fail("state '" + std::string(fields[0]) + "' is not a whole number");
    t.states.push_back(static_cast<std::int64_t>(state));
    for (std::size_t k = 0; k < t.columns.size(); ++k) {
      double x = 0;
      if (!parseReal(fields[k + 1], x))
        return fail("'" + std::string(fields[k + 1]) + "' in column '" + t.columns[k] + "' is not a number");
      t.values[k].push_back(x);
    }
  }
  // Zero leaves the line number out of the message: these two failures concern the whole file.
  lineNumber = 0;
  if (!haveHeader) return fail("no header line");
  if (t.states.empty()) return fail("no samples after the header");
  return result;
}

TraceTable storedSampleTrace(const RunResults& r, const std::string& source) {
  TraceTable t;
  t.source = source;
  t.stateName = "state";
  t.states = r.storedIterations;
  t.columns = {"logL(M,t|m)", "logL(X|S;M,t,F,p)", "logL"};
  t.values = {r.storedLogLMt, r.storedLogLX, r.storedLogLTotal};
  for (std::size_t i = 0; i < r.storedMigration.size(); ++i)
    for (std::size_t j = 0; j < r.storedMigration[i].size(); ++j) {
      t.columns.push_back("m[" + r.populations[i] + "][" + r.populations[j] + "]");
      t.values.push_back(r.storedMigration[i][j]);
    }
  return t;
}

}  // namespace migrastat::results
