/*
 * Reads a tab-separated trace into one vector of states and one vector of values per column,
 * stopping at the first malformed line with an error that names it. readTraceFile opens the path
 * and hands the stream to readTrace, which takes the first line that is neither empty nor a
 * comment as the header and checks each later one against it. The trace is filled as lines are
 * read, so after an error it may be partial: look at error first.
 */
#include "diagnose/trace_file.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <set>
#include <string_view>

#include "text/written_text.h"

namespace migrastat::diagnose {
namespace {

// Empty fields are kept, so "a\t\tb" gives three and a tab at the end adds an empty last one; the
// field count check relies on this. The views point into line and die when it is next overwritten.
std::vector<std::string_view> splitTabs(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
    if (tab == std::string_view::npos) return fields;
    start = tab + 1;
  }
}

bool parseState(std::string_view text, std::int64_t& state) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), state);
  // The whole field has to be consumed: "12.0" stops at the '.' and is refused.
  return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

}  // namespace

bool parseTraceReal(std::string_view text, double& value) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  if (text == "NaN") return value = std::numeric_limits<double>::quiet_NaN(), true;
  if (text == "Infinity" || text == "+Infinity") return value = inf, true;
  if (text == "-Infinity") return value = -inf, true;
  // from_chars takes no leading '+', so it is dropped here. It stays on "+-1" and on a lone "+",
  // which from_chars then refuses.
  if (text.size() > 1 && text.front() == '+' && text[1] != '-') text.remove_prefix(1);
  if (text.empty()) return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Out-of-range decimals are refused by from_chars; they cannot come from a
  // writer of doubles, so refusing them is right.
  return ec == std::errc() && end == text.data() + text.size();
}

TraceOrError readTrace(std::istream& in, const std::string& source) {
  TraceOrError result;
  Trace& t = result.trace;
  t.source = source;
  const auto fail = [&](std::size_t lineNumber, const std::string& what) {
    // Line number 0 stands for the file as a whole and leaves the number out: "source: read error"
    // against "source:3: ...".
    result.error = source + (lineNumber ? ":" + std::to_string(lineNumber) : std::string()) + ": " + what;
    return result;
  };
  bool haveHeader = false;
  std::size_t lineNumber = 0;
  std::string line;
  while (std::getline(in, line)) {
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    if (line.front() == '#') {
      // Only comments above the header are kept; later ones are skipped.
      if (!haveHeader) t.comments.push_back(line.substr(1));
      continue;
    }
    const std::vector<std::string_view> fields = splitTabs(line);
    if (!haveHeader) {
      if (fields.size() < 2) return fail(lineNumber, "the header names no column after the state column");
      // The names as every output writes them, compared so.
      std::vector<std::string> names;
      std::set<std::string> seen;
      for (std::size_t k = 0; k < fields.size(); ++k) {
        if (fields[k].empty())
          return fail(lineNumber, "column " + std::to_string(k + 1) + " of the header has no name");
        names.push_back(text::writtenText(fields[k]));
        // The state column's name is in seen too, so no quantity can share it.
        if (!seen.insert(names.back()).second)
          return fail(lineNumber, "column '" + names.back() + "' appears twice in the header");
      }
      t.stateName = names[0];
      t.columns.assign(names.begin() + 1, names.end());
      t.values.resize(t.columns.size());
      haveHeader = true;
      continue;
    }
    // The writer ends every line: a last line without its end is still being written.
    if (in.eof()) {
      // getline sets eof only when it meets the end before a newline. Such a line may be cut
      // inside a number, 12.5 reading as 12, so it is dropped even if it would parse, and before
      // the field count could refuse it.
      t.notes.push_back(source + ":" + std::to_string(lineNumber) +
                        ": the last line is incomplete (the trace is still being written?): left out");
      break;
    }
    if (fields.size() != t.columns.size() + 1)
      return fail(lineNumber, std::to_string(fields.size()) + " fields where the header has " +
                                  std::to_string(t.columns.size() + 1));
    std::int64_t state = 0;
    if (!parseState(fields[0], state))
      return fail(lineNumber, "state '" + text::writtenText(fields[0]) + "' is not a whole number");
    // States must strictly increase, so a repeated state is refused as well as a smaller one.
    if (!t.states.empty() && state <= t.states.back())
      return fail(lineNumber,
                  "state " + std::to_string(state) + " does not come after state " + std::to_string(t.states.back()));
    t.states.push_back(state);
    for (std::size_t k = 0; k < t.columns.size(); ++k) {
      double x = 0;
      // Field 0 is the state, hence k + 1 here against k in columns and values.
      if (!parseTraceReal(fields[k + 1], x))
        return fail(lineNumber,
                    "'" + text::writtenText(fields[k + 1]) + "' in column '" + t.columns[k] + "' is not a number");
      t.values[k].push_back(x);
    }
  }
  // Tested first, as a stream that fails before its first line would otherwise be reported as
  // empty.
  if (in.bad()) return fail(0, "read error");
  if (lineNumber == 0) return fail(0, "the file is empty: it holds no trace");
  if (!haveHeader) return fail(0, "no header line");
  if (t.states.empty()) return fail(0, "no samples after the header");
  return result;
}

TraceOrError readTraceFile(const std::string& path) {
  std::error_code ec;
  // With ec the call does not throw; a path that does not exist gives false and is reported by the
  // failed open below.
  if (std::filesystem::is_directory(path, ec)) {
    TraceOrError result;
    result.error = path + ": is a folder, not a trace file";
    return result;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    TraceOrError result;
    result.error = "cannot open " + path + ": " + std::strerror(errno);
    return result;
  }
  return readTrace(in, path);
}

}  // namespace migrastat::diagnose
