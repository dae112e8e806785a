#include "run/table_shape.h"

#include <algorithm>
#include <initializer_list>

namespace migrastat {
namespace {

// a x b x ..., or nothing when the product leaves 64 bits.
std::optional<std::uint64_t> product(std::initializer_list<std::uint64_t> factors) {
  std::uint64_t p = 1;
  for (std::uint64_t f : factors)
    if (__builtin_mul_overflow(p, f, &p)) return std::nullopt;
  return p;
}

int mostAlleles(const GenotypeFileContents& c) {
  int most = 0;
  for (int l = 1; l <= c.nLoci; ++l) most = std::max(most, c.nAlleles[l]);
  return most;
}

// "781 individuals, 40 populations, 10 loci and up to 12 alleles at a locus".
std::string countsText(const GenotypeFileContents& c) {
  return std::to_string(c.nIndividuals) + " individuals, " + std::to_string(c.nPops) + " populations, " +
         std::to_string(c.nLoci) + " loci and up to " + std::to_string(mostAlleles(c)) + " alleles at a locus";
}

std::string megabytes(std::uint64_t bytes) { return std::to_string((bytes + (1u << 20) - 1) >> 20) + " MB"; }

}  // namespace

TableShape shapeOfData(const GenotypeFileContents& c) {
  TableShape s;
  s.individualRows = c.nIndividuals + 1;
  s.populationRows = c.nPops + 1;
  s.locusRows = c.nLoci + 1;
  s.alleleSlots = std::max(1, mostAlleles(c));
  s.missingRows = std::max(1, c.missingCount());
  return s;
}

std::optional<std::uint64_t> runTableBytes(const TableShape& s, int chains) {
  const std::uint64_t N = static_cast<std::uint64_t>(s.individualRows),
                      P = static_cast<std::uint64_t>(s.populationRows), L = static_cast<std::uint64_t>(s.locusRows),
                      A = static_cast<std::uint64_t>(s.alleleSlots), R = static_cast<std::uint64_t>(s.missingRows);
  // The tables by their index sets, with the bytes each set takes in all of
  // the tables of one chain, its data and the tallies (which only the first
  // chain has); a few small tables are left out.
  const std::optional<std::uint64_t> perChain[] = {
      product({P, L, A, 8 * 4 + 4 * 4 + 1}),       // frequencies, their logarithms and homozygote counts, slots
      product({N, L, 8 * 3 + 4 * 2 + 2 * 2 + 4}),  // the caches, genotypes (data and proposal), copies by locus
      product({P, N, 4 * 6}),                      // the population lists
      product({P, P, 8 * 8}),                      // migration rates, their logarithms, counts
      product({L, A, 8 + 4 + 8 * 6}),              // a proposal's homozygotes, the joint move's tables
      product({R, 8}),                             // missing entries
      product({N, 64 + 8 * 3}),                    // row summaries, individuals, logarithms of counts
  };
  const std::optional<std::uint64_t> tallies[] = {
      product({P, L, A, 8 * 2 + 4 * (21)}),  // frequency moments and histograms
      product({P, N, 3 * 4}),                // assignments
      product({R, A, 4}),                    // imputed alleles
      product({P, P, 8 * 2003 + 4 * 24}),    // migration rates stored, moments and histograms
  };
  std::uint64_t chain = 0, total = 0;
  for (const auto& bytes : perChain)
    if (!bytes || __builtin_add_overflow(chain, *bytes, &chain)) return std::nullopt;
  for (const auto& bytes : tallies)
    if (!bytes || __builtin_add_overflow(total, *bytes, &total)) return std::nullopt;
  const std::optional<std::uint64_t> chainsBytes = product({chain, static_cast<std::uint64_t>(chains)});
  if (!chainsBytes || __builtin_add_overflow(total, *chainsBytes, &total)) return std::nullopt;
  return total;
}

std::optional<std::string> beyondCapacityRefusal(const GenotypeFileContents& c, int chains) {
  const std::string prefix = "The data are too large for a run: " + countsText(c);
  constexpr std::uint64_t kMost32 = 0x7fffffff;
  const auto L = static_cast<std::uint64_t>(c.nLoci) + 1, N = static_cast<std::uint64_t>(c.nIndividuals) + 1;
  if (N * L > kMost32) return prefix + " hold more genotypes than the 2147483647 a run counts.";
  if (L * static_cast<std::uint64_t>(std::max(1, mostAlleles(c))) > kMost32)
    return prefix + " hold more alleles in all than the 2147483647 a run counts.";
  if (c.nPops > 65535 || mostAlleles(c) > 65536)
    return prefix + ": a run takes at most 65535 populations and 65536 alleles at a locus.";
  const std::optional<std::uint64_t> bytes = runTableBytes(shapeOfData(c), chains);
  // Beyond half the address space no allocation can succeed.
  if (!bytes || *bytes > (std::uint64_t{1} << 62)) return prefix + " need tables larger than any computer's memory.";
  return std::nullopt;
}

std::string tablesOutOfMemoryMessage(const GenotypeFileContents& c, int chains) {
  const std::optional<std::uint64_t> bytes = runTableBytes(shapeOfData(c), chains);
  return "Not enough memory for the tables of " + countsText(c) + (bytes ? " (some " + megabytes(*bytes) + ")" : "") +
         ": analyse a subset of the data or use a computer with more memory.";
}

}  // namespace migrastat
