#pragma once
// The results of the last completed run, as the plot command draws them: the
// migration matrix, the ancestry bars, and the traces and densities of the
// samples the run kept, page by page as the plot command writes them. Opened from the Results menu; the figures are
// saved next to the report on request.
#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>

#include "plot/figures.h"
#include "run/run_results.h"

class QLabel;
class QPushButton;
class QTabWidget;

namespace migrastat::app {

// Paints one figure, scaled down to fit (never below half size: the scroll
// area around it then scrolls), or always at its full size (the pages of the
// traces and densities, whose many small panels would grow illegible).
class FigureView : public QWidget {
  Q_OBJECT
 public:
  enum class Fit { ShrinkToHalf, FullSize };
  explicit FigureView(plot::Figure figure, Fit fit = Fit::ShrinkToHalf, QWidget* parent = nullptr);
  const plot::Figure& figure() const { return figure_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  plot::Figure figure_;
};

class ResultsWindow : public QWidget {
  Q_OBJECT
 public:
  explicit ResultsWindow(QWidget* parent = nullptr);

  // The figures of a completed run whose report went to reportPath.
  void showResults(const RunResults& results, const QString& reportPath);
  bool hasResults() const { return !figures_.empty(); }
  const std::vector<plot::Figure>& figures() const { return figures_; }

  // Writes REPORT.NAME.svg and REPORT.NAME.png for every figure into the
  // report's folder; the files written, or an empty list with the reason in
  // the status line.
  QStringList saveFiguresNextToReport();

  QTabWidget* tabs() const { return tabs_; }
  QLabel* statusLine() const { return status_; }
  // Over the figures: what one run cannot show, and its rates at the bound.
  QLabel* convergenceBanner() const { return banner_; }

 private:
  QLabel* banner_;
  QTabWidget* tabs_;
  QPushButton* saveButton_;
  QLabel* status_;
  std::vector<plot::Figure> figures_;
  QString reportPath_;
};

}  // namespace migrastat::app
