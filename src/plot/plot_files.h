#pragma once
// The figures of a run as files: NAME.svg and NAME.png for each figure.
#include <memory>
#include <string>
#include <vector>

#include "plot/figures.h"

class QGuiApplication;

namespace migrastat::plot {

struct PlotFilesOutcome {
  std::vector<std::string> written;  // paths, in the order written
  std::string error;                 // empty on success
};

// PNG files are at most this many pixels on their long side.
inline constexpr double kMostPngSide = 4000;

// Writes figure as DIR/NAME.svg and DIR/NAME.png. The PNG is at twice the
// size when the figure is small (under 600,000 pixels) and at its size
// otherwise, and never longer than kMostPngSide. Needs a Qt GUI application.
PlotFilesOutcome writeFigureFiles(const Figure& figure, const std::string& directory);

// The trace columns to draw: plottedTraceColumns, and whether they are a
// selection (plot --parameters), whose pages keep its order.
struct TraceSelection {
  std::vector<std::string> columns;
  bool selected = false;
};

// The migration matrix and ancestry figures, and with traces also the trace
// and density figures, page by page (tracePages), into directory (created
// when missing).
PlotFilesOutcome writePlotFiles(const RunResults& results, const std::vector<diagnose::Trace>& traces,
                                const TraceSelection& selection, const std::string& directory);

// A Qt GUI application for a program that has none, alive as long as this
// object: painting text needs one. Without QT_QPA_PLATFORM in the
// environment it runs on the offscreen platform, so no display is needed.
class PlotApplication {
 public:
  PlotApplication();
  ~PlotApplication();
  PlotApplication(const PlotApplication&) = delete;
  PlotApplication& operator=(const PlotApplication&) = delete;

 private:
  int argc_ = 1;
  char name_[16] = "migrastat-plot";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QGuiApplication> application_;
};

}  // namespace migrastat::plot
