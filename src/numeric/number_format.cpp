/*
 * Writes doubles with std::to_chars; the report and log forms first turn NaN and infinities into
 * fixed words.
 */
#include "numeric/number_format.h"

#include <charconv>
#include <cmath>

namespace migrastat {
namespace {

// Returns string literals, so the view formatReal hands back for them needs no buffer.
const char* special(double value) {
  if (std::isnan(value)) return std::signbit(value) ? "-nan" : "nan";
  return value < 0 ? "-inf" : "inf";
}

}  // namespace

std::string_view formatReal(double value, char (&buffer)[32]) {
  if (!std::isfinite(value)) return special(value);
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
  return std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer));
}

std::string formatReal(double value) {
  char buffer[32];
  return std::string(formatReal(value, buffer));
}

std::string formatFixed(double value) {
  if (!std::isfinite(value)) return special(value);
  // The largest double has 309 digits before the point; sign, point and six decimals make 317
  // characters.
  char buffer[400];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
  return std::string(buffer, result.ptr);
}

std::string formatShortest(double value) {
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

}  // namespace migrastat
