#pragma once
#include <cstdint>
#include <memory>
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

// The individuals of a run with their genotypes, one row of locusRows pairs
// each. A copy of the table has genotypes of its own; a copy of one
// Individual reads the same genotypes as the original, so a record moves
// between tables with assign, never by assignment.
class IndividualTable {
 public:
  IndividualTable() { resize(TableShape{}); }
  IndividualTable(const IndividualTable& other) : records_(other.records_), alleles_(other.alleles_) { rebind(); }
  IndividualTable& operator=(const IndividualTable& other) {
    records_ = other.records_;
    alleles_ = other.alleles_;
    rebind();
    return *this;
  }
  void resize(const TableShape& shape) {
    records_.assign(static_cast<std::size_t>(shape.individualRows), Individual{});
    alleles_.resize(static_cast<std::size_t>(shape.individualRows), static_cast<std::size_t>(shape.locusRows) * 2);
    rebind();
    counts_.resize(3, static_cast<std::size_t>(shape.populationRows), static_cast<std::size_t>(shape.populationRows));
  }
  Individual& operator[](std::size_t k) { return records_[k]; }
  const Individual& operator[](std::size_t k) const { return records_[k]; }
  // Ancestry and genotypes of record k from record `from` of another table.
  void assign(std::size_t k, const Individual& from, int nLoci) {
    Individual& to = records_[k];
    to.sourcePop = from.sourcePop;
    to.migrantTime = from.migrantTime;
    to.sampledPop = from.sampledPop;
    for (int l = 0; l <= nLoci; ++l) {
      to.genotype[l][0] = from.genotype[l][0];
      to.genotype[l][1] = from.genotype[l][1];
    }
  }
  std::size_t rows() const { return records_.size(); }
  // Where record k's genotypes lie, without reading the record, and their bytes.
  const std::int32_t* genotypeRow(std::size_t k) const { return alleles_[k]; }
  std::size_t genotypeRowBytes() const { return alleles_.cols() * sizeof(std::int32_t); }
  // The working table of the ancestry likelihoods, individuals by
  // [t][from][into]: sized with the table, so that counting allocates nothing.
  Table3<std::int32_t>& ancestryCountScratch() const { return counts_; }

 private:
  void rebind() {
    for (std::size_t k = 0; k < records_.size(); ++k)
      records_[k].genotype = reinterpret_cast<std::int32_t(*)[2]>(alleles_[k]);
  }
  std::vector<Individual> records_;
  Table2<std::int32_t> alleles_;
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
