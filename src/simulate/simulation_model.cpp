#include "simulate/simulation_model.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>

namespace migrastat::simulate {
namespace {

std::string text(double x) {
  std::ostringstream out;
  out << x;
  return out.str();
}

// One value for all, or exactly one per item.
template <typename T>
bool expand(const std::vector<T>& given, int count, std::vector<T>& out) {
  if (given.size() != 1 && given.size() != static_cast<std::size_t>(count)) return false;
  out.assign(static_cast<std::size_t>(count) + 1, T{});
  for (int k = 1; k <= count; ++k) out[static_cast<std::size_t>(k)] = given.size() == 1 ? given[0] : given[static_cast<std::size_t>(k - 1)];
  return true;
}

// A migrant or a migrant's offspring from i is drawn with probability
// m[i][j] + 2 m[i][j], so the rates into one population may add up to 1/3.
constexpr double kMaxColumnSum = 1.0 / 3.0;
constexpr double kColumnSlack = 1e-12;

}  // namespace

ModelOrError buildSimulationModel(const SimulationRequest& r) {
  ModelOrError result;
  SimulationModel& m = result.model;
  auto fail = [&result](std::string message) {
    result.error = std::move(message);
    return result;
  };

  if (r.nPops < 2) return fail("at least 2 populations are needed (asked for " + std::to_string(r.nPops) + ")");
  if (r.nPops > kMaxPopulations)
    return fail(std::to_string(r.nPops) + " populations exceed the capacity of " + std::to_string(kMaxPopulations));
  if (r.nLoci < 1) return fail("at least 1 locus is needed (asked for " + std::to_string(r.nLoci) + ")");
  if (r.nLoci > kMaxLoci)
    return fail(std::to_string(r.nLoci) + " loci exceed the capacity of " + std::to_string(kMaxLoci));
  m.nPops = r.nPops;
  m.nLoci = r.nLoci;

  if (!expand(r.individuals, m.nPops, m.nIndividuals))
    return fail("--individuals needs one number or one per population (" + std::to_string(m.nPops) + "), got " +
                std::to_string(r.individuals.size()));
  long total = 0;
  for (int p = 1; p <= m.nPops; ++p) {
    if (m.nIndividuals[p] < 1)
      return fail("population " + std::to_string(p) + " needs at least 1 individual (asked for " +
                  std::to_string(m.nIndividuals[p]) + ")");
    total += m.nIndividuals[p];
  }
  if (total > kMaxIndividuals)
    return fail(std::to_string(total) + " individuals in all exceed the capacity of " +
                std::to_string(kMaxIndividuals));

  if (!expand(r.alleles, m.nLoci, m.nAlleles))
    return fail("--alleles needs one number or one per locus (" + std::to_string(m.nLoci) + "), got " +
                std::to_string(r.alleles.size()));
  for (int l = 1; l <= m.nLoci; ++l) {
    if (m.nAlleles[l] < 1)
      return fail("locus " + std::to_string(l) + " needs at least 1 allele (asked for " +
                  std::to_string(m.nAlleles[l]) + ")");
    if (m.nAlleles[l] > kMaxAlleles)
      return fail(std::to_string(m.nAlleles[l]) + " alleles at locus " + std::to_string(l) +
                  " exceed the capacity of " + std::to_string(kMaxAlleles));
  }

  if (!expand(r.inbreeding, m.nPops, m.Fvalue))
    return fail("--inbreeding needs one value or one per population (" + std::to_string(m.nPops) + "), got " +
                std::to_string(r.inbreeding.size()));
  for (int p = 1; p <= m.nPops; ++p)
    if (!(m.Fvalue[p] >= 0 && m.Fvalue[p] < 1))
      return fail("inbreeding of population " + std::to_string(p) + " must be at least 0 and below 1, not " +
                  text(m.Fvalue[p]));

  if (!(r.fst > 0 && r.fst < 1)) return fail("--fst must lie strictly between 0 and 1, not " + text(r.fst));
  if (!(r.missingFraction >= 0 && r.missingFraction < 1))
    return fail("--missing must be at least 0 and below 1, not " + text(r.missingFraction));
  m.fst = r.fst;
  m.missingFraction = r.missingFraction;
  m.seed = r.seed;

  const auto P = static_cast<std::size_t>(m.nPops);
  m.migmat.assign(P + 1, std::vector<double>(P + 1, 0.0));
  if (r.migrationMatrix.empty()) {
    if (!(r.migrationRate >= 0))
      return fail("the migration rate must not be negative, not " + text(r.migrationRate));
    for (std::size_t i = 1; i <= P; ++i)
      for (std::size_t j = 1; j <= P; ++j)
        if (i != j) m.migmat[i][j] = r.migrationRate;
  } else {
    if (r.migrationMatrix.size() != P)
      return fail("the migration matrix has " + std::to_string(r.migrationMatrix.size()) + " rows, not one per population (" +
                  std::to_string(P) + ")");
    for (std::size_t i = 1; i <= P; ++i) {
      const auto& row = r.migrationMatrix[i - 1];
      if (row.size() != P)
        return fail("row " + std::to_string(i) + " of the migration matrix has " + std::to_string(row.size()) +
                    " columns, not " + std::to_string(P));
      for (std::size_t j = 1; j <= P; ++j) {
        if (i == j) continue;
        if (!(row[j - 1] >= 0 && std::isfinite(row[j - 1])))
          return fail("the migration rate from population " + std::to_string(i) + " into population " +
                      std::to_string(j) + " must be a number of at least 0, not " + text(row[j - 1]));
        m.migmat[i][j] = row[j - 1];
      }
    }
  }
  for (std::size_t j = 1; j <= P; ++j) {
    double s = 0;
    for (std::size_t i = 1; i <= P; ++i)
      if (i != j) s += m.migmat[i][j];
    if (s > kMaxColumnSum + kColumnSlack)
      return fail("the migration rates into population " + std::to_string(j) + " add up to " + text(s) +
                  ", more than 1/3: the chances of being a migrant (m) or a migrant's offspring (2m) would "
                  "exceed 1");
    m.migmat[j][j] = 1 - s;
  }
  return result;
}

MatrixOrError readMigrationMatrixFile(const std::string& path) {
  MatrixOrError result;
  std::ifstream in(path);
  if (!in) {
    result.error = "cannot open the migration matrix file " + path;
    return result;
  }
  std::string line;
  int lineNumber = 0;
  while (std::getline(in, line)) {
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find_first_not_of(" \t,") == std::string::npos || line[0] == '%' || line[0] == '#') continue;
    std::vector<double> row;
    std::size_t pos = 0;
    while ((pos = line.find_first_not_of(" \t,", pos)) != std::string::npos) {
      const std::size_t end = std::min(line.find_first_of(" \t,", pos), line.size());
      double value = 0;
      const auto [ptr, ec] = std::from_chars(line.data() + pos, line.data() + end, value);
      if (ec != std::errc() || ptr != line.data() + end) {
        result.matrix.clear();
        result.error = "line " + std::to_string(lineNumber) + " of " + path + ": '" + line.substr(pos, end - pos) +
                       "' is not a number";
        return result;
      }
      row.push_back(value);
      pos = end;
    }
    result.matrix.push_back(std::move(row));
  }
  if (result.matrix.empty()) result.error = "the migration matrix file " + path + " holds no rows";
  return result;
}

}  // namespace migrastat::simulate
