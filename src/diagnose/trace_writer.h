#pragma once
// Writes a trace file that MCMC trace viewers load: '#' comment lines, a
// header, then one tab-separated line per sampled state.
#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace migrastat::diagnose {

// Room for any real formatReal writes.
inline constexpr std::size_t kMaxRealChars = 32;

// Writes x into [first, first + kMaxRealChars) as the trace spells reals: the
// shortest text that reads back as x, always with a decimal point or an
// exponent ("2.0", "1e-07"), never a leading '+'; NaN, Infinity, -Infinity.
// Returns the end of the text.
char* formatReal(double x, char* first);
std::string formatReal(double x);

class TraceWriter {
 public:
  // Writes the comment lines (each gets its "#") and the header. Names and
  // comments holding a tab or a line break are refused (std::invalid_argument).
  TraceWriter(std::ostream& out, const std::vector<std::string>& comments, std::string_view stateName,
              const std::vector<std::string>& columns);
  // Goes on with a trace whose comment lines and header are written: lines
  // of this many columns after the state.
  TraceWriter(std::ostream& out, std::size_t columns);

  // One line: the state, then one value per column. Allocates nothing: the
  // line is built in a buffer sized for the widest line.
  void writeRow(std::int64_t state, std::span<const double> values);

 private:
  std::ostream& out_;
  std::size_t columns_;
  std::vector<char> line_;
};

}  // namespace migrastat::diagnose
