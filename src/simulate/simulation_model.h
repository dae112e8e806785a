#pragma once
// The model data are simulated from: what the user asks for and the model
// expanded from it.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace migrastat::simulate {

// What the user asks for, as given: per-population and per-locus values may
// be one value for all or one value each.
struct SimulationRequest {
  int nPops = 3;
  std::vector<int> individuals = {50};
  int nLoci = 10;
  std::vector<int> alleles = {8};
  double migrationRate = 0.01;                       // every off-diagonal rate, unless a matrix is given
  std::vector<std::vector<double>> migrationMatrix;  // [source][receiving], 0-based; empty: use the rate
  std::vector<double> inbreeding = {0};
  double fst = 0.1;
  double missingFraction = 0;
  std::uint64_t seed = 1;
  // Past the capacities below: counts limited only by 32-bit integers and
  // the memory (for data sets of SNPs written as VCF).
  bool beyondCapacity = false;
};

// The model the data are drawn from, every list expanded; tables indexed from 1
// like the program's own (index 0 unused). migmat[i][j] is the rate from i into
// j, and each column sums to 1.
struct SimulationModel {
  int nPops = 0;
  int nLoci = 0;
  std::vector<int> nIndividuals;            // [1..nPops]
  std::vector<int> nAlleles;                // [1..nLoci]
  std::vector<std::vector<double>> migmat;  // [1..nPops][1..nPops]
  std::vector<double> Fvalue;               // [1..nPops]
  double fst = 0;
  double missingFraction = 0;
  std::uint64_t seed = 0;
};

// The capacities of the program's tables, enforced unless the request asks
// to go beyond them.
constexpr int kMaxIndividuals = 5999;
constexpr int kMaxPopulations = 19;
constexpr int kMaxLoci = 34;
constexpr int kMaxAlleles = 40;

// Settings that cannot be simulated, a matrix file that cannot be read or a
// file that cannot be written: carries the message; the command catches it
// once and prints it on standard error.
class SimulationFailure : public std::runtime_error {
 public:
  explicit SimulationFailure(const std::string& message) : std::runtime_error(message) {}
};

// The model; throws SimulationFailure with the first setting that cannot be
// simulated.
SimulationModel buildSimulationModel(const SimulationRequest& request);

// The most readMigrationMatrixFile reads: a matrix of 19 rows fits many
// times over in either limit.
constexpr std::size_t kMatrixFileByteLimit = std::size_t{1} << 20;
constexpr std::size_t kMatrixLineLimit = 4096;

// Reads a migration matrix file: one row per source population, one column
// per receiving population, numbers separated by blanks, tabs or commas;
// lines starting with % or # and empty lines are skipped. The diagonal is
// ignored (the non-migration rate follows from the column). 0-based; throws
// SimulationFailure when the file cannot be read, holds no rows, is larger
// than kMatrixFileByteLimit or has a line longer than kMatrixLineLimit.
std::vector<std::vector<double>> readMigrationMatrixFile(const std::string& path);

}  // namespace migrastat::simulate
