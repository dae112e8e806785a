/*
 * Fills the table that bracketLog reads, logarithms first, since the slopes are their differences.
 */
#include "numeric/log_bracket.h"

#include <cmath>

namespace migrastat {

const LogBracketTable& logBracketTable() {
  static const LogBracketTable table = [] {
    LogBracketTable t{};
    // Includes j = 256, log 2, the upper end that slope[255] needs.
    for (int j = 0; j <= LogBracketTable::kPoints; ++j) t.value[j] = std::log(1 + j * (1.0 / LogBracketTable::kPoints));
    for (int j = 0; j < LogBracketTable::kPoints; ++j) t.slope[j] = t.value[j + 1] - t.value[j];
    return t;
  }();
  return table;
}

}  // namespace migrastat
