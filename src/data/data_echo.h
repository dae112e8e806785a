#pragma once
// The report's echo of the data as read.
#include "data/genotype_reader.h"
#include "numeric/text_sink.h"

namespace migrastat {

// The report's listing of the data as read: the loci, then every individual
// with its sampled population and allele pairs, grouped by population.
void writeDataEcho(TextSink& report, const GenotypeFileContents& contents);

}  // namespace migrastat
