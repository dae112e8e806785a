/*
 * Turns the finished tallies into the text sections of the report. writeSummarySections picks the
 * sections from the switches, and each section writer walks its table by population, locus or
 * individual, translating indices into labels and variances into standard deviations. The tallies
 * and the data are only read, but finishTallies must have run first, since the population sums
 * stay zero until then.
 */
#include <cmath>

#include "report/summary_sections.h"

namespace migrastat {
namespace {

const std::string& populationLabel(const GenotypeData& data, int p) {
  return *data.labels->populationLabels.labelAt(p);
}
// Alleles count from 0 in the tallies but from 1 in the labels, so allele 0 takes label 1.
const std::string& alleleLabel(const GenotypeData& data, int l, int a) {
  return *data.labels->alleleLabels[l].labelAt(a + 1);
}

}  // namespace

// Sections follow the order of these calls, not of the boxes: the likelihood distribution (box 12)
// precedes the accepted changes (box 9). The histogram and missing data switches only add detail
// inside other sections, so box 6 without box 5 prints nothing.
void writeSummarySections(Report& report, const PosteriorTallies& t, const GenotypeData& data, const OutputSwitches& sw,
                          const ChangeCounters& changes, MoveRules rules) {
  report.line();
  if (sw.alleleFrequencies) writeAlleleFrequencySection(report, t, data, sw.frequencyHistograms);
  if (sw.inbreedingValues) writeInbreedingSection(report, t, data, sw.frequencyHistograms);
  if (sw.individualAssignments) writeIndividualAssignmentSection(report, t, data, sw.missingData);
  if (sw.populationSummaries) writePopulationSummarySection(report, t, data);
  if (sw.migrationRates) writeMigrationSection(report, t, data, sw.frequencyHistograms, rules);
  if (sw.likelihoodDistribution) writeLikelihoodSection(report, t);
  if (sw.acceptedChanges) writeChangesSection(report, changes);
}

void writeAlleleFrequencySection(Report& report, const PosteriorTallies& t, const GenotypeData& data, bool histograms) {
  const GenotypeLabels& labels = *data.labels;
  report.line("************** ALLELE FREQUENCIES **************");
  for (int p = 1; p <= data.nPops; ++p) {
    report << "for population " << populationLabel(data, p) << '\n';
    for (int l = 1; l <= data.nLoci; ++l) {
      report << "for locus " << *labels.locusLabels.labelAt(l) << '\n';
      for (int a = 0; a < data.nAlleles[l]; ++a) {
        if (histograms) {
          report.line();
          // Bins start at 1, and bin b holds values from (b - 1)/20 up to b/20, so the third line
          // counts 0.10 to 0.15. The counts carry no captions; only their position tells the bin.
          for (int b = 1; b <= histBins; ++b) report << t.pmatHist(p, l, a, b) << '\n';
        }
        report << "mean for distribution of allele " << alleleLabel(data, l, a) << " is " << t.pmatMean[p][l][a]
               << " and the sd is " << std::sqrt(t.pmatVar[p][l][a]) << '\n';
      }
      report.line();
    }
    report.line();
  }
}

void writeInbreedingSection(Report& report, const PosteriorTallies& t, const GenotypeData& data, bool histograms) {
  report.line("************** F FREQUENCIES **************");
  for (int p = 1; p <= data.nPops; ++p) {
    report << "F values for population " << populationLabel(data, p) << ": " << '\n';
    if (histograms) {
      report.line();
      // Twice as many bins, because F runs from -1 to 1. They are stored from 0: index 0 counts -1
      // to -0.95, index 20 counts 0 to 0.05.
      for (int b = 0; b < 2 * histBins; ++b) report << t.FvalueHist[p][b] << '\n';
    }
    report << "F mean value for population " << p << " is " << t.FvalueMean[p] << " and the sd is "
           << std::sqrt(t.FvalueVar[p]) << '\n';
    report.line();
  }
}

void writeIndividualAssignmentSection(Report& report, const PosteriorTallies& t, const GenotypeData& data,
                                      bool missingData) {
  const GenotypeLabels& labels = *data.labels;
  report.line("************** INDIVIDUAL ASSIGNMENTS **************");
  // Runs on across individuals and is never reset, because missingAlleleCount has one row per
  // missing genotype of the whole data set.
  int missingRank = 0;
  for (int k = 1; k <= data.nIndividuals; ++k) {
    const std::string& individual = *labels.individualLabels.labelAt(k);
    report << "results for individual " << individual << '\n';
    // Zero counts are left out, so a pair of population and time that is not listed was never
    // sampled for this individual.
    for (int p = 1; p <= data.nPops; ++p)
      for (int time = 0; time < nTimeClasses; ++time)
        if (t.assignCount(k, p, time) != 0)
          report << "# of times assigned to pop " << p << " at time " << time << " is " << t.assignCount(k, p, time)
                 << '\n';
    if (missingData)
      for (int l = 1; l <= data.nLoci; ++l) {
        if (data.missingGenotype[k][l] != 1) continue;
        report << "individual " << individual << " has missing data at locus " << *labels.locusLabels.labelAt(l)
               << '\n';
        // The rank must advance once per missing genotype, individuals then loci ascending, as
        // recordSample numbered them; another order would print another genotype's counts. Each
        // sample adds both alleles, so 1000 samples give counts that sum to 2000.
        const std::int32_t* counts = t.missingAlleleCount[missingRank++];
        for (int a = 0; a < data.nAlleles[l]; ++a)
          report << "Allele " << alleleLabel(data, l, a) << " was chosen " << counts[a] << " times." << '\n';
      }
    report.line();
  }
}

// S is the population where individuals were sampled, p the one they were assigned to. Unlike the
// individual section, zero counts are printed too. With 10 individuals sampled in S and 1000
// samples, the counts under S sum to 10000.
void writePopulationSummarySection(Report& report, const PosteriorTallies& t, const GenotypeData& data) {
  report.line("************** POPULATION ASSIGNMENT SUMMARIES **************");
  for (int S = 1; S <= data.nPops; ++S) {
    report << "Results for populaton " << populationLabel(data, S) << ":" << '\n';
    for (int p = 1; p <= data.nPops; ++p)
      for (int time = 0; time < nTimeClasses; ++time)
        report << "# of times assigned to pop " << populationLabel(data, p) << " at time " << time << " is "
               << t.popAssignSum[S][p][time] << '\n';
    report.line();
  }
}

}  // namespace migrastat
