#pragma once
// The shape of a run's tables (the capacities' or the data's) and what they take in memory.
#include <cstdint>
#include <optional>
#include <string>

#include "data/genotype_data.h"
#include "data/genotype_reader.h"

namespace migrastat {

// The tables of a run beyond the capacities (--beyond-capacity): the data's
// counts plus the unused row 0, the most alleles at a locus, the missing
// genotypes (at least one row of each).
TableShape shapeOfData(const GenotypeFileContents& contents);

// The bytes of the tables of a run of `chains` chains (1, or the heated
// chains' number) of this shape, or nothing when the sum cannot be formed in
// 64 bits.
std::optional<std::uint64_t> runTableBytes(const TableShape& shape, int chains);

// Why data beyond the capacities cannot be run, before anything is allocated:
// counts that the run's 32-bit (and the fast engine's 16-bit) indices cannot
// take, or tables whose size overflows; nothing when they can be tried.
std::optional<std::string> beyondCapacityRefusal(const GenotypeFileContents& contents, int chains);

// The message of a run whose tables did not fit in memory.
std::string tablesOutOfMemoryMessage(const GenotypeFileContents& contents, int chains);

}  // namespace migrastat
