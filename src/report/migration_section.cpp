#include <cmath>
#include <vector>

#include "numeric/sorting.h"
#include "report/summary_sections.h"

namespace migrastat {

const char* uninformativeReference(int nPops) {
  static constexpr const char* kReference[] = {
      "0.166 (0.00787, 0.325)",     "0.0837 (0.00125, 0.261)",    "0.0553 (0.000155, 0.218)",
      "0.0417 (1.79E-05, 0.185)",   "0.0332 (1.58E-06, 0.160)",   "0.0277 (1.15E-07, 0.144)",
      "0.0236 (6.33E-09, 0.134)",   "0.0207 (4.53E-10, 0.126)",   "0.0185 (3.12E-11, 0.121)",
      "0.0167 (2.61E-12, 0.114)",   "0.0150 (1.17E-13, 0.110)",   "0.0136 (1.19E-14, 0.105)",
      "0.0129 (1.31E-15, 0.104)",   "0.0124 (1.43E-16, 0.0993)",  "0.0110 (7.09E-18, 0.0973)",
      "0.0105 (1.43E-19, 0.0933)",  "0.00960 (1.99E-20, 0.0888)", "0.00909 (7.30E-22, 0.0873)",
      "0.00876 (2.17E-23, 0.0844)", "0.00843 (1.16E-23, 0.0844)", "0.00794 (2.39E-23, 0.0813)",
      "0.00777 (1.12E-24, 0.0806)", "0.00746 (1.09E-26, 0.0778)", "0.00711 (1.42E-28, 0.0761)",
  };
  if (nPops < 2 || nPops > 25) return "unknown.";
  return kReference[nPops - 2];
}

IntervalIndices intervalIndices(int n) {
  const double tail = (1 - 0.95) * 0.5;
  const int low = static_cast<int>(n * tail + 0.000001);
  return {low, n - low - 1};
}

void writeMigrationSection(Report& report, const PosteriorTallies& t, const GenotypeData& data, bool histograms) {
  const int P = data.nPops;
  report.line("************** MIGRATION RATES **************");
  report.line("Simulations show that in instances where there is no information in the data,");
  report.line("the mean and 95% confidence interval for the non-migration rates are 0.833 (0.675, 0.992)");
  report << "and the migration rate mean and 95% confidence interval for data sets with " << P << '\n';
  report << "populations are " << uninformativeReference(P) << '\n';
  report.line("Compare these values with those derived for your data set to determine");
  report.line("if it contains enough information to suitably estimate migration");
  report.line();

  std::vector<double> sorted(storeCapacity);
  const IntervalIndices interval = intervalIndices(t.nStored);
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
