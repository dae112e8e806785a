#pragma once
#include <string>

namespace migrastat {

// Reals as the report writes them: six significant digits, like printf "%g".
// Independent of the process locale.
std::string formatReal(double value);

// Reals as the log pane writes them: like printf "%f".
std::string formatFixed(double value);

}  // namespace migrastat
