// The settings conversions on any texts: eight lines of input are the eight
// settings texts of a run. Each accepted number must be what an independent
// reading of the same text gives, and each refused one must be refused for a
// reason the rules give.
#include <cerrno>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "run/run_failure.h"
#include "run/run_settings.h"
#include "run/text_conversion.h"

namespace {

using namespace migrastat;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// [+-]?[0-9]+
bool looksInteger(std::string_view t) {
  std::size_t pos = t.empty() || (t[0] != '+' && t[0] != '-') ? 0 : 1;
  if (pos == t.size()) return false;
  for (; pos < t.size(); ++pos)
    if (!isDigit(t[pos])) return false;
  return true;
}

// [+-]?([0-9]+.?[0-9]*|.[0-9]+)([eE][+-]?[0-9]+)?
bool looksDecimal(std::string_view t) {
  std::size_t pos = t.empty() || (t[0] != '+' && t[0] != '-') ? 0 : 1;
  std::size_t digits = 0;
  while (pos < t.size() && isDigit(t[pos])) ++pos, ++digits;
  if (pos < t.size() && t[pos] == '.') {
    ++pos;
    while (pos < t.size() && isDigit(t[pos])) ++pos, ++digits;
  }
  if (digits == 0) return false;
  if (pos < t.size() && (t[pos] == 'e' || t[pos] == 'E')) {
    ++pos;
    if (pos < t.size() && (t[pos] == '+' || t[pos] == '-')) ++pos;
    if (pos == t.size()) return false;
    while (pos < t.size() && isDigit(t[pos])) ++pos;
  }
  return pos == t.size();
}

void checkInteger(std::string_view t) {
  const std::optional<std::int32_t> value = parseInteger(t);
  if (!looksInteger(t)) {
    FUZZ_CHECK(!value);
    return;
  }
  std::string_view digits = t[0] == '+' ? t.substr(1) : t;
  std::int64_t wide = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), wide);
  const bool inRange =
      error == std::errc() && end == digits.data() + digits.size() && wide >= INT32_MIN && wide <= INT32_MAX;
  FUZZ_CHECK(value.has_value() == inRange);
  if (value) FUZZ_CHECK(*value == wide);
}

void checkDecimal(std::string_view t) {
  const std::optional<double> value = parseDecimal(t);
  if (!looksDecimal(t)) {
    FUZZ_CHECK(!value);
    return;
  }
  const std::string text(t);
  errno = 0;
  const double read = std::strtod(text.c_str(), nullptr);
  if (std::isinf(read)) {
    FUZZ_CHECK(!value);  // too large for a double
    return;
  }
  FUZZ_CHECK(value.has_value());
  FUZZ_CHECK(std::isfinite(*value));
  // Equal to the C library's reading, except that a value too small for a
  // normal double may read as 0.
  FUZZ_CHECK(*value == read || (std::fabs(read) < DBL_MIN && *value == 0));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(bytes), size);
  std::string texts[8];
  for (std::string& text : texts) {
    const std::size_t feed = input.find('\n');
    text = std::string(input.substr(0, feed));
    input = feed == std::string_view::npos ? std::string_view() : input.substr(feed + 1);
  }
  for (const std::string& text : texts) {
    checkInteger(text);
    checkDecimal(text);
  }

  SettingsTexts settingsTexts{texts[0], texts[1], texts[2], texts[3], texts[4], texts[5], texts[6], texts[7]};
  RunSettings settings;
  std::int32_t state = 12345;
  try {
    readSettings(settingsTexts, settings, state);
  } catch (const RunFailure& failure) {
    // Refused at the first text that does not convert: its message names it.
    const std::string message = failure.what();
    FUZZ_CHECK(!message.empty());
    return 0;
  }
  // Accepted: every text converted, to the value the conversion gives.
  FUZZ_CHECK(settings.samplingFrequency >= 1);
  FUZZ_CHECK(state == settings.idum);
  FUZZ_CHECK(static_cast<std::uint32_t>(settings.idum) == 0u - static_cast<std::uint32_t>(*parseInteger(texts[0])));
  FUZZ_CHECK(settings.iterations == *parseInteger(texts[1]) && settings.burnIn == *parseInteger(texts[3]));
  FUZZ_CHECK(settings.deltap == *parseDecimal(texts[4]) && settings.deltam == *parseDecimal(texts[5]) &&
             settings.deltaF == *parseDecimal(texts[6]));
  FUZZ_CHECK(settings.reportPath == texts[7]);
  return 0;
}
