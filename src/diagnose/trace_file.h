#pragma once
// A trace file: every sampled state of one chain as one tab-separated line.
// Optional '#' comment lines, then a header whose first column is the state
// (the iteration number), then one line per state with one number per column.
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

namespace migrastat::diagnose {

struct Trace {
  std::string source;                       // the name used in messages
  std::vector<std::string> comments;        // comment lines, without the '#'
  std::string stateName;                    // the header's first column
  std::vector<std::string> columns;         // the quantities, in header order
  std::vector<std::int64_t> states;         // one per sample, increasing
  std::vector<std::vector<double>> values;  // values[column][sample]
  // What reading it left out and why ("the last line ... is incomplete").
  std::vector<std::string> notes;

  std::size_t samples() const { return states.size(); }
};

struct TraceOrError {
  Trace trace;
  std::string error;  // "source:line: what is wrong", empty on success
};

// Reads a trace; source names it in messages. Lines may end in CR LF; empty
// lines and '#' lines are skipped wherever they stand. A last sample line
// without its line end is one still being written: it is left out, with a
// note, so that a trace can be read while its run goes on. Numbers are what the
// trace writer writes plus the spellings inf, nan and a leading '+'.
TraceOrError readTrace(std::istream& in, const std::string& source);
TraceOrError readTraceFile(const std::string& path);

// Parses one real of a trace: NaN, Infinity, -Infinity or a decimal number.
bool parseTraceReal(std::string_view text, double& value);

}  // namespace migrastat::diagnose
