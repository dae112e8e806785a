#pragma once
// How reals are written: as the report, the log pane and the simulator write
// them.
#include <string>
#include <string_view>

namespace migrastat {

// Reals as the report writes them: six significant digits, like printf "%g".
// Independent of the process locale.
std::string formatReal(double value);
// The same into a caller's buffer of at least 32 characters, without allocating.
std::string_view formatReal(double value, char (&buffer)[32]);

// Reals as the log pane writes them: like printf "%f".
std::string formatFixed(double value);

// Reals in the shortest text that reads back as the same double: the
// simulator's files and their comment lines.
std::string formatShortest(double value);

}  // namespace migrastat
