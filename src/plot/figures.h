#pragma once
// The figures of a run, each painted by one function on any QPainter: the
// files of the plot command and the results view of the window draw the same.
#include <QSizeF>
#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "diagnose/column_selection.h"
#include "diagnose/trace_file.h"
#include "run/run_results.h"

class QPainter;

namespace migrastat::plot {

struct Figure {
  QString name;                          // file stem: "migration-matrix", "ancestry", "traces", "densities"
  QString title;                         // what a window shows as its caption
  QSizeF size;                           // in pixels at 96 dpi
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
// bound the time they take. Beyond them plot refuses instead of drawing for
// minutes.
inline constexpr std::size_t kMostPlottedPopulations = 19;
inline constexpr std::size_t kMostPlottedIndividuals = 5999;
inline constexpr std::size_t kMostPlottedColumns = 3 + 19 * 19;
inline constexpr std::size_t kMostPlottedChains = 64;
inline constexpr std::size_t kMostPlottedValues = 20'000'000;
// Beyond this many pixels a figure is refused too (names of great length).
inline constexpr double kMostFigurePixels = 50e6;

// The columns the trace and density figures draw: with no patterns the
// log-likelihoods and the migration rates, in the first trace's order; with
// patterns (plot --parameters) the columns of the first trace they select,
// and the first pattern that selects none.
diagnose::SelectedColumns plottedTraceColumns(const std::vector<diagnose::Trace>& traces,
                                              const std::vector<std::string>& patterns = {});

// Why the results and traces are beyond what the figures draw, with what to
// do; empty when they are within. columns: the plotted columns.
std::string plotBoundsProblem(const RunResults& results, const std::vector<diagnose::Trace>& traces,
                              const std::vector<std::string>& columns);

// One page of the trace and density figures: a file, or a page of the
// window's Traces tab.
struct TracePage {
  std::string stem;     // after "traces" or "densities" in the file name: "", "-logL", "-into-03-Borgou", "-2"
  std::string heading;  // what the page holds: "", "log-likelihoods", "rates into Borgou", "page 2 of 5"
  std::vector<std::string> columns;  // one panel each, in this order
  int gridColumns = 3;               // panels side by side
};

// Panels on one page at most; the default figures of at most
// kMostPanelsOnOnePage columns (up to 3 populations) stay on one page.
inline constexpr std::size_t kMostPanelsPerPage = 20;
inline constexpr std::size_t kMostPanelsOnOnePage = 12;

// The pages of the plotted columns. Up to kMostPanelsOnOnePage, one page.
// Beyond that, the default columns of a run's trace (the log-likelihoods, then
// the rates grouped by the receiving population) give a page of the
// log-likelihoods and one per receiving population, holding the rate from
// each population into it, its non-migrants' among them; other columns (a
// selection, a trace of other columns) stay on one page up to
// kMostPanelsPerPage and are cut into pages of that many, in their order,
// beyond.
std::vector<TracePage> tracePages(const std::vector<std::string>& columns, bool selected);

// The samples that draw a trace's line as the whole line draws across
// `pixels` columns of pixels spanning the states xLow to xHigh: of the
// finite values in each column, the first, the lowest, the highest and the
// last, in their order. A line of any length so takes at most four points a
// pixel, which bounds the SVG whatever the samples.
std::vector<std::size_t> samplesDrawn(const std::vector<std::int64_t>& states, const std::vector<double>& values,
                                      double xLow, double xHigh, double pixels);

// Every column of the page against the state, one line per trace (chain).
Figure tracePlot(const std::vector<diagnose::Trace>& traces, const TracePage& page);
// The density of every column of the page (Gaussian kernel), one line per trace.
Figure densityPlot(const std::vector<diagnose::Trace>& traces, const TracePage& page);

}  // namespace migrastat::plot
