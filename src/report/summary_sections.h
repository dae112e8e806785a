#pragma once
// The sections the report writes after the last iteration.
#include "data/genotype_data.h"
#include "model/chain_state.h"
#include "model/move_rules.h"
#include "report/posterior_tallies.h"
#include "report/report.h"
#include "report/output_switches.h"

namespace migrastat {

// Everything the report holds after the last iteration, each section under
// its switch: a blank line, then allele frequencies, F, individual and
// population assignments, migration rates, likelihood frequencies, changes.
void writeSummarySections(Report& report, const PosteriorTallies& tallies, const GenotypeData& data,
                          const OutputSwitches& switches, const ChangeCounters& changes,
                          MoveRules rules = MoveRules::Corrected);

void writeAlleleFrequencySection(Report& report, const PosteriorTallies& t, const GenotypeData& data, bool histograms);
void writeInbreedingSection(Report& report, const PosteriorTallies& t, const GenotypeData& data, bool histograms);
void writeIndividualAssignmentSection(Report& report, const PosteriorTallies& t, const GenotypeData& data,
                                      bool missingData);
void writePopulationSummarySection(Report& report, const PosteriorTallies& t, const GenotypeData& data);
void writeMigrationSection(Report& report, const PosteriorTallies& t, const GenotypeData& data, bool histograms,
                           MoveRules rules = MoveRules::Corrected);
void writeLikelihoodSection(Report& report, const PosteriorTallies& t);
void writeChangesSection(Report& report, const ChangeCounters& changes);

// The mean and 95% interval a migration rate takes when the data carry no
// information, for a number of populations, under the rules the moves follow.
const char* uninformativeReference(int nPops, MoveRules rules = MoveRules::Corrected);

// Positions of the 95% interval in n sorted samples.
struct IntervalIndices {
  int low;
  int high;
};
IntervalIndices intervalIndices(int n);

}  // namespace migrastat
