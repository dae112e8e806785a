#include "diagnose/trace_columns.h"

namespace migrastat::diagnose {

std::string migrationRateColumn(std::string_view from, std::string_view into) {
  return "m[" + std::string(from) + "][" + std::string(into) + "]";
}

std::string inbreedingColumn(std::string_view population) { return "F[" + std::string(population) + "]"; }

bool isNonMigrantRateColumn(std::string_view name, std::string* label) {
  // m[X][X] with both labels equal: the inner text is X][X, twice the label
  // and two characters long,
  // and splitting it in the middle is the only reading, even when the label
  // itself holds brackets.
  if (name.size() < 7 || name.substr(0, 2) != "m[" || name.back() != ']') return false;
  const std::string_view inner = name.substr(2, name.size() - 3);
  if ((inner.size() - 2) % 2 != 0) return false;
  const std::size_t half = (inner.size() - 2) / 2;
  if (inner.substr(half, 2) != "][" || inner.substr(0, half) != inner.substr(half + 2)) return false;
  if (label) *label = std::string(inner.substr(0, half));
  return true;
}

}  // namespace migrastat::diagnose
