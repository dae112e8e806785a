#pragma once
// The figures of a run, each painted by one function on any QPainter: the
// files of the plot command and the results view of the window draw the same.
#include <QSizeF>
#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "diagnose/trace_file.h"
#include "run/run_results.h"

class QPainter;

namespace migrastat::plot {

struct Figure {
  QString name;   // file stem: "migration-matrix", "ancestry", "traces", "densities"
  QString title;  // what a window shows as its caption
  QSizeF size;    // in pixels at 96 dpi
  std::function<void(QPainter&)> paint;  // paints into (0, 0, size)
};

// The migration matrix: one cell per (from, into), coloured by the mean,
// holding the mean and the 95% interval.
Figure migrationHeatMap(const RunResults& results);

// One bar per individual, grouped by sampled population, split by the
// posterior probability of each source population; individuals most probably
// migrants or migrants' offspring are marked above their bars.
Figure ancestryPlot(const RunResults& results);

// The columns of the traces that the trace and density figures draw: the
// log-likelihoods and the migration rates, in the first trace's order.
std::vector<std::string> plottedTraceColumns(const std::vector<diagnose::Trace>& traces);

// Every plotted column against the state, one line per trace (chain).
Figure tracePlot(const std::vector<diagnose::Trace>& traces);
// The density of every plotted column (Gaussian kernel), one line per trace.
Figure densityPlot(const std::vector<diagnose::Trace>& traces);

}  // namespace migrastat::plot
