#include "run/text_conversion.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace migrastat {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Power of ten of the first nonzero digit of an unsigned decimal text that
// matched the pattern (which holds a nonzero digit when out of range).
long long decimalMagnitude(std::string_view number) {
  std::size_t pos = 0;
  long long position = 0;  // digits before the point, counted down past it
  std::size_t intDigits = 0;
  while (pos < number.size() && isDigit(number[pos])) ++pos, ++intDigits;
  long long magnitude = 0;
  bool found = false;
  for (std::size_t k = 0; k < intDigits && !found; ++k)
    if (number[k] != '0') magnitude = static_cast<long long>(intDigits - k - 1), found = true;
  if (pos < number.size() && number[pos] == '.') {
    ++pos;
    for (; pos < number.size() && isDigit(number[pos]); ++pos) {
      --position;
      if (!found && number[pos] != '0') magnitude = position, found = true;
    }
  }
  long long exponent = 0;
  if (pos < number.size()) {
    ++pos;  // e or E
    bool negative = false;
    if (number[pos] == '+' || number[pos] == '-') negative = number[pos++] == '-';
    for (; pos < number.size(); ++pos) exponent = std::min(exponent * 10 + (number[pos] - '0'), 1000000000LL);
    if (negative) exponent = -exponent;
  }
  return magnitude + exponent;
}

}  // namespace

std::optional<std::int32_t> parseInteger(std::string_view text) {
  std::size_t pos = 0;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
  if (pos == text.size()) return std::nullopt;
  std::int64_t value = 0;
  for (; pos < text.size(); ++pos) {
    if (!isDigit(text[pos])) return std::nullopt;
    value = value * 10 + (text[pos] - '0');
    if (value > std::int64_t{1} << 31) return std::nullopt;
  }
  if (negative) value = -value;
  if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
    return std::nullopt;
  return static_cast<std::int32_t>(value);
}

std::optional<double> parseDecimal(std::string_view text) {
  std::size_t pos = 0;
  const bool negative = pos < text.size() && text[pos] == '-';
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) ++pos;
  const std::size_t numberStart = pos;
  std::size_t intDigits = 0, fracDigits = 0;
  while (pos < text.size() && isDigit(text[pos])) ++pos, ++intDigits;
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    while (pos < text.size() && isDigit(text[pos])) ++pos, ++fracDigits;
  }
  if (intDigits + fracDigits == 0) return std::nullopt;
  if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
    ++pos;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) ++pos;
    std::size_t expDigits = 0;
    while (pos < text.size() && isDigit(text[pos])) ++pos, ++expDigits;
    if (expDigits == 0) return std::nullopt;
  }
  if (pos != text.size()) return std::nullopt;

  // from_chars reads the C locale's format whatever the process locale is.
  std::string_view number = text.substr(numberStart);
  double value = 0;
  const auto result = std::from_chars(number.data(), number.data() + number.size(), value);
  if (result.ec == std::errc::result_out_of_range) {
    // Too large or too small for a double: the decimal exponent of the first
    // significant digit tells which. Only the too small read as 0.
    if (decimalMagnitude(number) >= 0) return std::nullopt;
    value = 0;
  } else if (result.ec != std::errc() || result.ptr != number.data() + number.size()) {
    return std::nullopt;
  }
  if (!std::isfinite(value)) return std::nullopt;
  return negative ? -value : value;
}

}  // namespace migrastat
