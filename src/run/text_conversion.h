#pragma once
// How the settings texts are read as numbers.
#include <cstdint>
#include <optional>
#include <string_view>

namespace migrastat {

// An integer is the whole text [+-]?[0-9]+ within the 32-bit range.
std::optional<std::int32_t> parseInteger(std::string_view text);

// A decimal is the whole text [+-]?([0-9]+.?[0-9]*|.[0-9]+)([eE][+-]?[0-9]+)?
// with a finite value; a value too small for a double reads as 0.
std::optional<double> parseDecimal(std::string_view text);

}  // namespace migrastat
