/*
 * Turns a request into a checked model with tables indexed from 1, and reads the matrix file that
 * can supply its rates. buildSimulationModel checks the population and locus counts first, because
 * the per-population and per-locus lists are expanded to those sizes, then takes the rates from
 * migrationRates and derives the diagonal from each column. A failed check leaves through require
 * as a SimulationFailure. readMigrationMatrixFile only parses; the shape of the matrix and the
 * range of its rates are checked when the model is built.
 */
#include "simulate/simulation_model.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <limits>

#include "numeric/number_format.h"

namespace migrastat::simulate {
namespace {

std::string str(std::size_t n) { return std::to_string(n); }
std::string str(int n) { return std::to_string(n); }
std::string str(long n) { return std::to_string(n); }
std::string str(double x) { return formatReal(x); }

// The message is built by the caller even when the check holds, so its expressions must be valid
// in either case.
void require(bool holds, const std::string& otherwise) {
  if (!holds) throw SimulationFailure(otherwise);
}

// One value for all, or exactly one per item: [1..count], entry 0 unused.
template <typename T>
bool fitsCount(const std::vector<T>& given, int count) {
  // An empty list fits no count of 1 or more, so expanded can rely on entry 0 being there.
  return given.size() == 1 || given.size() == static_cast<std::size_t>(count);
}
template <typename T>
std::vector<T> expanded(const std::vector<T>& given, int count) {
  // {50} for 3 items becomes {0, 50, 50, 50}; the list must have passed fitsCount, as its entries
  // are read unchecked.
  std::vector<T> out(static_cast<std::size_t>(count) + 1, T{});
  for (int k = 1; k <= count; ++k)
    out[static_cast<std::size_t>(k)] = given[given.size() == 1 ? 0 : static_cast<std::size_t>(k - 1)];
  return out;
}

// A migrant or a migrant's offspring from i is drawn with probability
// m[i][j] + 2 m[i][j], so the rates into one population may add up to 1/3.
constexpr double kMaxColumnSum = 1.0 / 3.0;
// Lets through a column meant to add up to 1/3 whose sum rounding carried just above it.
constexpr double kColumnSlack = 1e-12;

// The off-diagonal rates, [1..P][1..P], from the one rate or the matrix.
std::vector<std::vector<double>> migrationRates(const SimulationRequest& r) {
  const auto P = static_cast<std::size_t>(r.nPops);
  std::vector<std::vector<double>> m(P + 1, std::vector<double>(P + 1, 0.0));
  if (r.migrationMatrix.empty()) {
    // A NaN fails this comparison; an infinite rate passes it but is stopped by the column sum in
    // buildSimulationModel.
    require(r.migrationRate >= 0, "the migration rate must not be negative, not " + str(r.migrationRate));
    for (std::size_t i = 1; i <= P; ++i)
      for (std::size_t j = 1; j <= P; ++j)
        if (i != j) m[i][j] = r.migrationRate;
    return m;
  }
  require(r.migrationMatrix.size() == P, "the migration matrix has " + str(r.migrationMatrix.size()) +
                                             " rows, not one per population (" + str(P) + ")");
  for (std::size_t i = 1; i <= P; ++i) {
    const auto& row = r.migrationMatrix[i - 1];
    require(row.size() == P,
            "row " + str(i) + " of the migration matrix has " + str(row.size()) + " columns, not " + str(P));
    for (std::size_t j = 1; j <= P; ++j) {
      // The diagonal is neither checked nor copied: it stays 0 until buildSimulationModel sets it.
      if (i == j) continue;
      require(row[j - 1] >= 0 && std::isfinite(row[j - 1]),
              "the migration rate from population " + str(i) + " into population " + str(j) +
                  " must be a number of at least 0, not " + str(row[j - 1]));
      m[i][j] = row[j - 1];
    }
  }
  return m;
}

}  // namespace

SimulationModel buildSimulationModel(const SimulationRequest& r) {
  const int P = r.nPops, L = r.nLoci;
  require(P >= 2, "at least 2 populations are needed (asked for " + str(P) + ")");
  const bool capped = !r.beyondCapacity;
  require(!capped || P <= kMaxPopulations, str(P) + " populations exceed the capacity of " + str(kMaxPopulations));
  require(L >= 1, "at least 1 locus is needed (asked for " + str(L) + ")");
  require(!capped || L <= kMaxLoci, str(L) + " loci exceed the capacity of " + str(kMaxLoci));

  SimulationModel m;
  m.nPops = P;
  m.nLoci = L;
  require(fitsCount(r.individuals, P),
          "--individuals needs one number or one per population (" + str(P) + "), got " + str(r.individuals.size()));
  m.nIndividuals = expanded(r.individuals, P);
  long total = 0;
  for (int p = 1; p <= P; ++p) {
    require(m.nIndividuals[p] >= 1,
            "population " + str(p) + " needs at least 1 individual (asked for " + str(m.nIndividuals[p]) + ")");
    total += m.nIndividuals[p];
  }
  require(!capped || total <= kMaxIndividuals,
          str(total) + " individuals in all exceed the capacity of " + str(kMaxIndividuals));
  // Matters for requests beyond the capacities, where the limit above is not applied.
  require(total <= std::numeric_limits<std::int32_t>::max(),
          str(total) + " individuals in all are more than a 32-bit count holds");

  require(fitsCount(r.alleles, L),
          "--alleles needs one number or one per locus (" + str(L) + "), got " + str(r.alleles.size()));
  m.nAlleles = expanded(r.alleles, L);
  for (int l = 1; l <= L; ++l) {
    require(m.nAlleles[l] >= 1, "locus " + str(l) + " needs at least 1 allele (asked for " + str(m.nAlleles[l]) + ")");
    require(!capped || m.nAlleles[l] <= kMaxAlleles,
            str(m.nAlleles[l]) + " alleles at locus " + str(l) + " exceed the capacity of " + str(kMaxAlleles));
  }

  require(fitsCount(r.inbreeding, P),
          "--inbreeding needs one value or one per population (" + str(P) + "), got " + str(r.inbreeding.size()));
  m.Fvalue = expanded(r.inbreeding, P);
  for (int p = 1; p <= P; ++p)
    require(m.Fvalue[p] >= 0 && m.Fvalue[p] < 1,
            "inbreeding of population " + str(p) + " must be at least 0 and below 1, not " + str(m.Fvalue[p]));

  // Both ends are excluded: the simulator scales by (1 - fst) / fst, which would divide by 0 at
  // one end and give concentrations of 0 at the other.
  require(r.fst > 0 && r.fst < 1, "--fst must lie strictly between 0 and 1, not " + str(r.fst));
  require(r.missingFraction >= 0 && r.missingFraction < 1,
          "--missing must be at least 0 and below 1, not " + str(r.missingFraction));
  m.fst = r.fst;
  m.missingFraction = r.missingFraction;
  m.seed = r.seed;

  m.migmat = migrationRates(r);
  for (int j = 1; j <= P; ++j) {
    double s = 0;
    for (int i = 1; i <= P; ++i)
      if (i != j) s += m.migmat[i][j];
    require(s <= kMaxColumnSum + kColumnSlack,
            "the migration rates into population " + str(j) + " add up to " + str(s) +
                ", more than 1/3: the chances of being a migrant (m) or a migrant's offspring (2m) would exceed 1");
    // With 3 populations and a rate of 0.01, s is 0.02 and the diagonal 0.98; a rate of 0.2 gives
    // 0.4 and is refused above.
    m.migmat[j][j] = 1 - s;
  }
  return m;
}

std::vector<std::vector<double>> readMigrationMatrixFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  require(static_cast<bool>(in), "cannot open the migration matrix file " + path);
  // Read to the end, but never more than the limit: an endless source such
  // as /dev/zero is refused before it fills the memory.
  std::string text(kMatrixFileByteLimit + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  // A file shorter than the buffer sets the end and fail bits, not bad, so a short read is no
  // error here.
  require(!in.bad(), "cannot read the migration matrix file " + path);
  text.resize(static_cast<std::size_t>(in.gcount()));
  require(text.size() <= kMatrixFileByteLimit,
          "the migration matrix file " + path + " is larger than " + str(kMatrixFileByteLimit) + " bytes");
  std::vector<std::vector<double>> matrix;
  int lineNumber = 0;
  for (std::size_t next = 0; next < text.size();) {
    // A last line without a line feed ends at the text's end; next then lies past it and the loop
    // stops.
    const std::size_t feed = std::min(text.find('\n', next), text.size());
    std::string line = text.substr(next, feed - next);
    next = feed + 1;
    ++lineNumber;
    require(line.size() <= kMatrixLineLimit,
            "line " + str(lineNumber) + " of " + path + " is longer than " + str(kMatrixLineLimit) + " characters");
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The search comes first so that line[0] is not read on an empty line. A comment sign counts
    // only in the first column; after a blank it is parsed as a number and refused.
    if (line.find_first_not_of(" \t,") == std::string::npos || line[0] == '%' || line[0] == '#') continue;
    std::vector<double> row;
    std::size_t pos = 0;
    while ((pos = line.find_first_not_of(" \t,", pos)) != std::string::npos) {
      const std::size_t end = std::min(line.find_first_of(" \t,", pos), line.size());
      double value = 0;
      const auto [ptr, ec] = std::from_chars(line.data() + pos, line.data() + end, value);
      // The whole token must be used up: 0.1x stops at the x and is refused.
      require(ec == std::errc() && ptr == line.data() + end,
              "line " + str(lineNumber) + " of " + path + ": '" + line.substr(pos, end - pos) + "' is not a number");
      row.push_back(value);
      pos = end;
    }
    // Rows may differ in length here; migrationRates compares each with the number of populations.
    matrix.push_back(std::move(row));
  }
  require(!matrix.empty(), "the migration matrix file " + path + " holds no rows");
  return matrix;
}

}  // namespace migrastat::simulate
