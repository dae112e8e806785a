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

// What the figures draw at most: the populations and individuals a run
// analyses; the plotted columns of its largest traces (the three
// log-likelihoods and the 19 x 19 migration rates); some chains; and the
// values of the trace figures (samples x plotted columns x chains), which
// bound the files' size. Beyond them plot refuses instead of drawing for
// gigabytes.
inline constexpr std::size_t kMostPlottedPopulations = 19;
inline constexpr std::size_t kMostPlottedIndividuals = 5999;
inline constexpr std::size_t kMostPlottedColumns = 3 + 19 * 19;
inline constexpr std::size_t kMostPlottedChains = 64;
inline constexpr std::size_t kMostPlottedValues = 20'000'000;
// Beyond this many pixels a figure is refused too (names of great length).
inline constexpr double kMostFigurePixels = 50e6;

// Why the results and traces are beyond what the figures draw, with what to
// do; empty when they are within.
std::string plotBoundsProblem(const RunResults& results, const std::vector<diagnose::Trace>& traces);

// The columns of the traces that the trace and density figures draw: the
// log-likelihoods and the migration rates, in the first trace's order.
std::vector<std::string> plottedTraceColumns(const std::vector<diagnose::Trace>& traces);

// Every plotted column against the state, one line per trace (chain).
Figure tracePlot(const std::vector<diagnose::Trace>& traces);
// The density of every plotted column (Gaussian kernel), one line per trace.
Figure densityPlot(const std::vector<diagnose::Trace>& traces);

}  // namespace migrastat::plot
