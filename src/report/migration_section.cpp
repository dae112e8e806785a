/*
 * Writes the migration section of the report: for each pair of populations the mean, the standard
 * deviation and a 95% interval, and a histogram on request. It opens with the values to expect
 * from data without information, looked up by uninformativeReference. The interval is read from a
 * sorted copy of the stored draws, at the two positions that intervalIndices gives.
 */
#include <cmath>
#include <vector>

#include "numeric/sorting.h"
#include "report/summary_sections.h"

namespace migrastat {

// Returns text with static storage, which the caller must not free. Both tables start at two
// populations, so P populations are at index P - 2: for P = 4 the corrected row is index 2, whose
// mean is 1 / (6 * 3) = 0.0556.
const char* uninformativeReference(int nPops, MoveRules rules) {
  // The table first published, estimated from simulations of the original moves.
  static constexpr const char* kFirstPublished[] = {
      "0.166 (0.00787, 0.325)",     "0.0837 (0.00125, 0.261)",    "0.0553 (0.000155, 0.218)",
      "0.0417 (1.79E-05, 0.185)",   "0.0332 (1.58E-06, 0.160)",   "0.0277 (1.15E-07, 0.144)",
      "0.0236 (6.33E-09, 0.134)",   "0.0207 (4.53E-10, 0.126)",   "0.0185 (3.12E-11, 0.121)",
      "0.0167 (2.61E-12, 0.114)",   "0.0150 (1.17E-13, 0.110)",   "0.0136 (1.19E-14, 0.105)",
      "0.0129 (1.31E-15, 0.104)",   "0.0124 (1.43E-16, 0.0993)",  "0.0110 (7.09E-18, 0.0973)",
      "0.0105 (1.43E-19, 0.0933)",  "0.00960 (1.99E-20, 0.0888)", "0.00909 (7.30E-22, 0.0873)",
      "0.00876 (2.17E-23, 0.0844)", "0.00843 (1.16E-23, 0.0844)", "0.00794 (2.39E-23, 0.0813)",
      "0.00777 (1.12E-24, 0.0806)", "0.00746 (1.09E-26, 0.0778)", "0.00711 (1.42E-28, 0.0761)",
  };
  // Under the corrected moves the prior law of one migration rate is exact:
  // m = (1 - d) * B with d uniform on [2/3, 1] and B ~ Beta(1, P - 2), so the
  // mean is 1 / (6 (P - 1)) and the bounds are its 2.5% and 97.5% quantiles
  // (recomputed from that law by the migration-section tests). With two and
  // three populations the moves are unchanged and so are the first two rows.
  static constexpr const char* kCorrected[] = {
      "0.166 (0.00787, 0.325)",     "0.0837 (0.00125, 0.261)",    "0.0556 (0.000671, 0.203)",
      "0.0417 (0.000456, 0.163)",   "0.0333 (0.000345, 0.136)",   "0.0278 (0.000277, 0.116)",
      "0.0238 (0.000232, 0.101)",   "0.0208 (0.000199, 0.0894)",  "0.0185 (0.000175, 0.0802)",
      "0.0167 (0.000156, 0.0727)",  "0.0152 (0.000140, 0.0665)",  "0.0139 (0.000128, 0.0612)",
      "0.0128 (0.000117, 0.0568)",  "0.0119 (0.000108, 0.0529)",  "0.0111 (0.000100, 0.0495)",
      "0.0104 (9.37E-05, 0.0465)",  "0.00980 (8.79E-05, 0.0439)", "0.00926 (8.28E-05, 0.0415)",
      "0.00877 (7.82E-05, 0.0394)", "0.00833 (7.41E-05, 0.0375)", "0.00794 (7.04E-05, 0.0358)",
      "0.00758 (6.71E-05, 0.0342)", "0.00725 (6.41E-05, 0.0327)", "0.00694 (6.13E-05, 0.0314)",
  };
  // Each table has 24 rows, for 2 to 25 populations; outside that range there is no row to read.
  if (nPops < 2 || nPops > 25) return "unknown.";
  switch (rules) {
    case MoveRules::Corrected: return kCorrected[nPops - 2];
    case MoveRules::AsFirstPublished: return kFirstPublished[nPops - 2];
  }
  // Reached only when rules holds neither of the two values above.
  return "unknown.";
}

// Positions, from 0, of the interval's ends among n sorted values, leaving equally many out on
// each side. For n = 1000 they are 25 and 974, with 25 values beyond each. Under 40 values low is
// 0 and the interval runs from the smallest to the largest. For n = 0 high is -1, so the caller
// must check n before using it.
IntervalIndices intervalIndices(int n) {
  const double tail = (1 - 0.95) * 0.5;
  // The small addend keeps a product that rounding left just under a whole number from being
  // truncated to the one below.
  const int low = static_cast<int>(n * tail + 0.000001);
  return {low, n - low - 1};
}

void writeMigrationSection(Report& report, const PosteriorTallies& t, const GenotypeData& data, bool histograms,
                           MoveRules rules) {
  const int P = data.nPops;
  report.line("************** MIGRATION RATES **************");
  report.line("Simulations show that in instances where there is no information in the data,");
  report.line("the mean and 95% confidence interval for the non-migration rates are 0.833 (0.675, 0.992)");
  report << "and the migration rate mean and 95% confidence interval for data sets with " << P << '\n';
  report << "populations are " << uninformativeReference(P, rules) << '\n';
  report.line("Compare these values with those derived for your data set to determine");
  report.line("if it contains enough information to suitably estimate migration");
  report.line();

  // One buffer serves every pair; nStored must not exceed storeCapacity.
  std::vector<double> sorted(storeCapacity);
  const IntervalIndices interval = intervalIndices(t.nStored);
  // Populations count from 1 in the labels and in the tallies, whose first index is the source i
  // and second the destination j. The inner loop includes i = j, so each block has P entries.
  for (int j = 1; j <= P; ++j) {
    report << "The migration rates into population " << *data.labels->populationLabels.labelAt(j) << '\n';
    for (int i = 1; i <= P; ++i) {
      report << "   From population " << *data.labels->populationLabels.labelAt(i) << '\n';
      if (histograms) {
        report.line();
        for (int b = 1; b <= histBins; ++b)
          report << "This migration rate was between " << static_cast<double>(b - 1) / histBins << " and "
                 << static_cast<double>(b) / histBins << ", " << t.migmatHist[i][j][b] << " times" << '\n';
      }
      report << "mean for this distribution is " << t.migmatMean[i][j] << ", with a standard deviation of "
             << std::sqrt(t.migmatVar[i][j]) << '\n';
      double lower = 0, upper = 0;  // nothing stored: the interval reads (0, 0)
      if (t.nStored > 0) {
        // The draws are copied because sorting would otherwise reorder the tallies, which are
        // const here and keep the draws as stored.
        for (int k = 0; k < t.nStored; ++k) sorted[k] = t.migmatStore[i][j][k];
        sortAscending(sorted.data(), t.nStored);
        lower = sorted[interval.low];
        upper = sorted[interval.high];
      }
      report << "   Confidence interval: (" << lower << ", " << upper << ")" << '\n';
    }
    report.line();
  }
}

}  // namespace migrastat
