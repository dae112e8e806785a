/*
 * Writes the report's histograms of the stored log likelihoods and its counts of accepted changes,
 * straight from the tallies it is given.
 */
#include "report/summary_sections.h"

namespace migrastat {
namespace {

// Scans all n values once for each bin. values[0] is read even when n is 0, so the array must have
// at least one element.
void writeHistogram(Report& report, const double* values, int n) {
  double minimum = values[0], maximum = values[0];
  for (int k = 1; k < n; ++k) {
    if (values[k] < minimum) minimum = values[k];
    if (values[k] > maximum) maximum = values[k];
  }
  // Upper bounds are exclusive, so the top is raised a little to let the largest value fall in the
  // last bin. It also keeps the width above zero when all values are equal.
  maximum = maximum + 0.0001;
  // One twentieth of the range: from -10 to -8 the width is 2.0001 * 0.05 = 0.100005.
  const double w = (maximum - minimum) * 0.05;
  for (int b = 1; b <= histBins; ++b) {
    const double lower = (b - 1) * w + minimum;
    const double upper = b * w + minimum;
    int count = 0;
    for (int k = 0; k < n; ++k)
      if (lower <= values[k] && values[k] < upper) ++count;
    report << "Occurred between " << lower << " and " << upper << ", " << count << " times" << '\n';
  }
}

}  // namespace

void writeLikelihoodSection(Report& report, const PosteriorTallies& t) {
  report.line();
  report.line("******************** LIKELIHOOD FREQUENCIES ********************");
  report.line("Log likelihood of (M,t|m)");
  writeHistogram(report, t.storedLogLMt.data(), t.nStored);
  report.line();
  report.line(" Log likelihood of (X|S;M,t,F,p)");
  writeHistogram(report, t.storedLogLX.data(), t.nStored);
  report.line();
  report.line(" Total likelihood");
  writeHistogram(report, t.storedLogLTotal.data(), t.nStored);
  report.line();
}

void writeChangesSection(Report& report, const ChangeCounters& changes) {
  report.line("************** NUMBER OF CHANGES **************");
  report << "P was changed " << changes.nChangesP << " times." << '\n';
  report << "F was changed " << changes.nChangesF << " times." << '\n';
  report << "m was changed " << changes.nChangesM << " times." << '\n';
}

}  // namespace migrastat
