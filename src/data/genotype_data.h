#pragma once
// The fixed-size tables of the data a run reads: individuals, labels and
// counts, within the capacities.
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "data/label_table.h"
#include "numeric/table.h"

namespace migrastat {

// Table sizes of a run within the capacities. Index 0 of every table indexed
// by individual, population or locus is never used, so the capacities are one
// less: 5999 individuals, 19 populations, 34 loci; alleles count from 0, up
// to 40 per locus.
constexpr int kIndividualRows = 6000;
constexpr int kPopulationRows = 20;
constexpr int kLocusRows = 35;
constexpr int kAlleleSlots = 40;

// The sizes of one run's tables: the capacities above, or, for a run beyond
// them (--beyond-capacity), the data's counts plus the unused row 0, the
// most alleles at a locus and the missing genotypes.
struct TableShape {
  std::int32_t individualRows = kIndividualRows;
  std::int32_t populationRows = kPopulationRows;
  std::int32_t locusRows = kLocusRows;
  std::int32_t alleleSlots = kAlleleSlots;
  std::int64_t missingRows = std::int64_t{kIndividualRows} * kLocusRows;  // missing genotypes, in rank order
  friend bool operator==(const TableShape&, const TableShape&) = default;
};

struct Individual {
  std::int32_t (*genotype)[2] = nullptr;  // [locus]: 0-based allele numbers, file order (the owning table's row)
  std::int32_t sourcePop = 0;             // M
  std::int32_t migrantTime = 0;           // t: 0, 1 or 2
  std::int32_t sampledPop = 0;            // S
};

// The individuals of a run with their genotypes: each record followed by its
// row of locusRows pairs, so that one individual's ancestry and genotypes lie
// side by side as the moves read them. A copy of the table has genotypes of
// its own; a copy of one Individual reads the same genotypes as the original,
// so a record moves between tables with assign, never by assignment.
class IndividualTable {
 public:
  IndividualTable() { resize(TableShape{}); }
  IndividualTable(const IndividualTable& other) { *this = other; }
  IndividualTable& operator=(const IndividualTable& other) {
    if (this == &other) return *this;
    rows_ = other.rows_;
    loci_ = other.loci_;
    counts_ = other.counts_;
    build();
    for (std::size_t k = 0; k < rows_; ++k) assign(k, other[k], static_cast<int>(loci_) - 1);
    return *this;
  }
  void resize(const TableShape& shape) {
    rows_ = static_cast<std::size_t>(shape.individualRows);
    loci_ = static_cast<std::size_t>(shape.locusRows);
    build();
    counts_.resize(3, static_cast<std::size_t>(shape.populationRows), static_cast<std::size_t>(shape.populationRows));
  }
  Individual& operator[](std::size_t k) { return *record(k); }
  const Individual& operator[](std::size_t k) const { return *record(k); }
  // Ancestry and genotypes (loci 0..nLoci) of record k from record `from` of another table.
  void assign(std::size_t k, const Individual& from, int nLoci) {
    Individual& to = *record(k);
    to.sourcePop = from.sourcePop;
    to.migrantTime = from.migrantTime;
    to.sampledPop = from.sampledPop;
    for (int l = 0; l <= nLoci; ++l) {
      to.genotype[l][0] = from.genotype[l][0];
      to.genotype[l][1] = from.genotype[l][1];
    }
  }
  // Swaps two records with their genotypes (the order of the individuals).
  void swapRecords(std::size_t a, std::size_t b) {
    std::swap(record(a)->sourcePop, record(b)->sourcePop);
    std::swap(record(a)->migrantTime, record(b)->migrantTime);
    std::swap(record(a)->sampledPop, record(b)->sampledPop);
    for (std::size_t l = 0; l < loci_; ++l) std::swap(record(a)->genotype[l], record(b)->genotype[l]);
  }
  std::size_t rows() const { return rows_; }
  // Where record k and its genotypes lie, and their bytes.
  const void* recordBytes(std::size_t k) const { return record(k); }
  std::size_t recordStride() const { return stride_; }
  // The working table of the ancestry likelihoods, individuals by
  // [t][from][into]: sized with the table, so that counting allocates nothing.
  Table3<std::int32_t>& ancestryCountScratch() const { return counts_; }

 private:
  static constexpr std::size_t kHeader = (sizeof(Individual) + 7) / 8 * 8;
  Individual* record(std::size_t k) { return std::launder(reinterpret_cast<Individual*>(bytes_.data() + k * stride_)); }
  const Individual* record(std::size_t k) const {
    return std::launder(reinterpret_cast<const Individual*>(bytes_.data() + k * stride_));
  }
  // Zero records, each pointing at its own genotypes (the storage is
  // aligned for any object, and every stride a multiple of 8).
  void build() {
    stride_ = (kHeader + loci_ * 2 * sizeof(std::int32_t) + 7) / 8 * 8;
    bytes_.assign(rows_ * stride_, 0);
    for (std::size_t k = 0; k < rows_; ++k) {
      unsigned char* at = bytes_.data() + k * stride_;
      Individual* r = new (at) Individual{};
      for (std::size_t c = 0; c < 2 * loci_; ++c) new (at + kHeader + c * sizeof(std::int32_t)) std::int32_t(0);
      r->genotype = std::launder(reinterpret_cast<std::int32_t(*)[2]>(at + kHeader));
    }
  }
  std::size_t rows_ = 0, loci_ = 0, stride_ = 0;
  std::vector<unsigned char> bytes_;
  mutable Table3<std::int32_t> counts_;
};

// Labels of the current run's file, in order of first appearance.
struct GenotypeLabels {
  LabelTable individualLabels;
  LabelTable populationLabels;
  LabelTable locusLabels;
  std::vector<LabelTable> alleleLabels;  // [1..nLoci]; entry 0 unused
};

// What a run learns from the genotype file: tables of the run's shape, built
// by each run (zero beyond the counts, and never read there).
struct GenotypeData {
  GenotypeData() { shapeTables(TableShape{}); }
  explicit GenotypeData(const TableShape& shape) { shapeTables(shape); }
  void shapeTables(const TableShape& s) {
    shape = s;
    nAlleles.assign(static_cast<std::size_t>(s.locusRows), 0);
    individuals.resize(s);
    missingGenotype.resize(static_cast<std::size_t>(s.individualRows), static_cast<std::size_t>(s.locusRows));
    hasMissing.assign(static_cast<std::size_t>(s.individualRows), 0);
  }

  TableShape shape;
  std::int32_t nIndividuals = 0;
  std::int32_t nPops = 0;
  std::int32_t nLoci = 0;
  std::vector<std::int32_t> nAlleles;  // [locus]
  std::int32_t nMissingGenotypes = 0;

  IndividualTable individuals;
  Table2<std::int32_t> missingGenotype;  // [individual][locus]
  std::vector<std::int32_t> hasMissing;  // [individual]

  std::unique_ptr<GenotypeLabels> labels;  // created by each run's reader
};

}  // namespace migrastat
