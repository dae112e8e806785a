/*
 * Writes reals and trace rows as text. The header constructor checks every name and comment before
 * it writes the first byte, then sizes one line buffer; the other constructor only sizes the
 * buffer. Each writeRow fills that buffer through formatReal and hands the stream a single write,
 * so two threads must not share a writer without a lock.
 */
#include "diagnose/trace_writer.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace migrastat::diagnose {
namespace {

char* copyText(std::string_view text, char* out) {
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

// A tab would add a column and a line break a row, shifting whatever a viewer reads after it.
void requireOneField(std::string_view text, const char* what) {
  if (text.find_first_of("\t\r\n") != std::string_view::npos)
    throw std::invalid_argument(std::string("trace ") + what + " holds a tab or a line break: " + std::string(text));
}

}  // namespace

char* formatReal(double x, char* first) {
  if (std::isnan(x)) return copyText("NaN", first);
  if (std::isinf(x)) return copyText(x > 0 ? "Infinity" : "-Infinity", first);
  // Two characters are held back for the ".0" appended below. The shortest form of a double takes
  // at most 24, so it fits: 2.0 comes out as "2" and becomes "2.0", while "1e-07" stays as it is.
  char* const end = std::to_chars(first, first + kMaxRealChars - 2, x).ptr;
  // Viewers tell reals from integers by the point or exponent.
  for (char* c = first; c != end; ++c)
    if (*c == '.' || *c == 'e') return end;
  return copyText(".0", end);
}

std::string formatReal(double x) {
  char buffer[kMaxRealChars];
  // No terminating zero is written, so the returned end bounds the string.
  return std::string(buffer, formatReal(x, buffer));
}

TraceWriter::TraceWriter(std::ostream& out, const std::vector<std::string>& comments, std::string_view stateName,
                         const std::vector<std::string>& columns)
    : out_(out), columns_(columns.size()) {
  for (const std::string& comment : comments) requireOneField(comment, "comment");
  requireOneField(stateName, "state name");
  if (stateName.empty()) throw std::invalid_argument("trace state column has no name");
  for (const std::string& name : columns) {
    requireOneField(name, "column name");
    if (name.empty()) throw std::invalid_argument("trace column has no name");
  }
  for (const std::string& comment : comments) out_ << '#' << comment << '\n';
  out_ << stateName;
  for (const std::string& name : columns) out_ << '\t' << name;
  out_ << '\n';
  // The state (at most 20 characters), then a tab and a real per column, a line feed.
  line_.resize(24 + columns_ * (kMaxRealChars + 1) + 1);
}

TraceWriter::TraceWriter(std::ostream& out, std::size_t columns) : out_(out), columns_(columns) {
  line_.resize(24 + columns_ * (kMaxRealChars + 1) + 1);
}

void TraceWriter::writeRow(std::int64_t state, std::span<const double> values) {
  // The buffer is sized for columns_ reals, so this check also keeps the writes below inside it.
  if (values.size() != columns_)
    throw std::invalid_argument("trace row of " + std::to_string(values.size()) + " values for " +
                                std::to_string(columns_) + " columns");
  char* out = std::to_chars(line_.data(), line_.data() + 24, state).ptr;
  for (const double x : values) {
    *out++ = '\t';
    out = formatReal(x, out);
  }
  *out++ = '\n';
  out_.write(line_.data(), out - line_.data());
}

}  // namespace migrastat::diagnose
