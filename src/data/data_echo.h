#pragma once
#include "data/genotype_reader.h"
#include "report/report.h"

namespace migrastat {

// The report's listing of the data as read: the loci, then every individual
// with its sampled population and allele pairs, grouped by population.
void writeDataEcho(Report& report, const GenotypeFileContents& contents);

}  // namespace migrastat
