/*
 * Shows the figures of a completed run in tabs and saves them beside its report. showResults()
 * builds the figures, replaces the tabs of the run before, and writes the banner and the status
 * line; it also keeps the figures and the report path, which saveFiguresNextToReport() uses later.
 * Each FigureView holds its own copy of a figure, so the tabs do not depend on the kept list.
 */
#include "app/results_window.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "plot/plot_files.h"
#include "results/answer.h"
#include "results/stored_sample_trace.h"

namespace migrastat::app {
namespace {

constexpr double kSmallestScale = 0.5;

// The scroll area takes ownership of the view and stretches it to the space available, but not
// below its minimum size; from there on it shows scroll bars.
QScrollArea* scrolled(FigureView* view) {
  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setWidget(view);
  return scroll;
}

// The pages of the traces or the densities at their full size, so that their
// text stays as legible as in the files: the page chosen above, scrolled
// when larger than the tab.
QWidget* tracePagesTab(const std::vector<plot::Figure>& figures, const std::vector<plot::TracePage>& pages) {
  // A single page needs no chooser. With more, figures and pages must run in parallel, since entry
  // k of the chooser takes its heading from pages[k] and shows figures[k].
  if (figures.size() == 1) return scrolled(new FigureView(figures.front(), FigureView::Fit::FullSize));
  auto* tab = new QWidget;
  auto* layout = new QVBoxLayout(tab);
  auto* row = new QHBoxLayout;
  auto* chooser = new QComboBox(tab);
  chooser->setObjectName("TracePages");
  auto* label = new QLabel("&Page:", tab);
  label->setBuddy(chooser);
  row->addWidget(label);
  row->addWidget(chooser);
  row->addStretch(1);
  layout->addLayout(row);
  auto* stack = new QStackedWidget(tab);
  for (std::size_t k = 0; k < figures.size(); ++k) {
    chooser->addItem(QString::fromStdString(pages[k].heading));
    stack->addWidget(scrolled(new FigureView(figures[k], FigureView::Fit::FullSize)));
  }
  layout->addWidget(stack, 1);
  // Chooser and stack both start at index 0 and are filled in the same order, so passing the index
  // on keeps them in step.
  QObject::connect(chooser, &QComboBox::currentIndexChanged, stack, &QStackedWidget::setCurrentIndex);
  return tab;
}

}  // namespace

FigureView::FigureView(plot::Figure figure, Fit fit, QWidget* parent) : QWidget(parent), figure_(std::move(figure)) {
  setObjectName(figure_.name);
  // The minimum size decides between scrolling and shrinking. An 800 x 600 figure keeps 800 x 600
  // under FullSize, so a smaller tab scrolls; otherwise the view may shrink to 400 x 300 first.
  // The size is read from figure_ because the parameter has been moved from.
  setMinimumSize((figure_.size * (fit == Fit::FullSize ? 1.0 : kSmallestScale)).toSize());
  setAutoFillBackground(false);
}

QSize FigureView::sizeHint() const { return figure_.size.toSize(); }

void FigureView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::white);
  // Shrinks to fit but never enlarges. An 800 x 600 figure in a 1000 x 450 view gets min(1, 1.25,
  // 0.75) = 0.75, so it is 600 wide and starts at (1000 - 600) / 2 = 200.
  const double scale = std::min({1.0, width() / figure_.size.width(), height() / figure_.size.height()});
  // Comes before the scaling because the offset is in widget pixels; the figure is centred across
  // and stays at the top.
  painter.translate((width() - figure_.size.width() * scale) / 2, 0);
  painter.scale(scale, scale);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  figure_.paint(painter);
}

// The Qt::Window flag makes this a window of its own even with a parent, which still owns it.
ResultsWindow::ResultsWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName("ResultsWindow");
  setWindowTitle("Migrastat results");
  resize(1000, 700);
  auto* layout = new QVBoxLayout(this);
  banner_ = new QLabel(this);
  banner_->setObjectName("ConvergenceBanner");
  banner_->setWordWrap(true);
  banner_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  banner_->setStyleSheet("QLabel { background: #fff3cd; color: #5c4400; border: 1px solid #e0c068; padding: 6px; }");
  banner_->hide();
  layout->addWidget(banner_);
  tabs_ = new QTabWidget(this);
  tabs_->setObjectName("ResultsTabs");
  layout->addWidget(tabs_, 1);
  auto* row = new QHBoxLayout;
  status_ = new QLabel("No run has completed yet.", this);
  status_->setObjectName("ResultsStatus");
  status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  row->addWidget(status_, 1);
  saveButton_ = new QPushButton("Save figures next to the report", this);
  saveButton_->setObjectName("SaveFigures");
  // There is nothing to save until showResults() has run.
  saveButton_->setEnabled(false);
  connect(saveButton_, &QPushButton::clicked, this, [this] { saveFiguresNextToReport(); });
  row->addWidget(saveButton_);
  layout->addLayout(row);
}

void ResultsWindow::showResults(const RunResults& results, const QString& reportPath) {
  reportPath_ = reportPath;
  figures_ = {plot::migrationHeatMap(results), plot::ancestryPlot(results)};
  std::vector<plot::Figure> traceFigures, densityFigures;
  std::vector<plot::TracePage> pages;
  // Without stored samples there is nothing to trace: pages stays empty, the two tabs for traces
  // and densities are left out, and the banner says why.
  if (results.storedSamples > 0) {
    const std::vector<diagnose::Trace> traces = {
        results::storedSampleTrace(results, "the run's last " + std::to_string(results.storedSamples) + " samples")};
    pages = plot::tracePages(plot::plottedTraceColumns(traces).columns, false);
    for (const plot::TracePage& page : pages) traceFigures.push_back(plot::tracePlot(traces, page));
    for (const plot::TracePage& page : pages) densityFigures.push_back(plot::densityPlot(traces, page));
  }
  // removeTab() only takes the page out and does not delete it, so the pointer is fetched first
  // and the page deleted here. The remaining pages move down, so index 0 is the next one until
  // none is left.
  while (tabs_->count() > 0) {
    QWidget* page = tabs_->widget(0);
    tabs_->removeTab(0);
    delete page;
  }
  for (const plot::Figure& figure : figures_) {
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setWidget(new FigureView(figure));
    tabs_->addTab(scroll, figure.title);
  }
  if (!pages.empty()) {
    tabs_->addTab(tracePagesTab(traceFigures, pages), "Traces");
    tabs_->addTab(tracePagesTab(densityFigures, pages), "Densities");
  }
  // Added only after the loop above, which gives each figure in figures_ a tab of its own; the
  // traces and densities are grouped by page in their two tabs instead. From here on figures_
  // holds everything that saving writes.
  figures_.insert(figures_.end(), traceFigures.begin(), traceFigures.end());
  figures_.insert(figures_.end(), densityFigures.begin(), densityFigures.end());
  // One run's matrix is no evidence that the chain converged.
  QString banner =
      "A single run cannot show convergence: run several chains from other seeds (migrastat-cli run "
      "--chains 4, or --converge) and compare them.";
  QString bound;
  // Joins the names with commas, so two names a and b give "a, b". An empty result means no rate
  // is at its bound and selects the wording below.
  for (const std::string& name : results::ratesAtBound(results))
    bound += (bound.isEmpty() ? "" : ", ") + QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
  // Checked first, because a run without samples has no estimates whose bounds could be reported.
  if (results.storedSamples == 0)
    banner += " This run sampled no state after its burn-in: it has no estimates.";
  else
    banner += bound.isEmpty() ? QString(" No non-migrant rate is at its bound 2/3.")
                              : " At the 2/3 bound (not informed by the data, the bound decides): " + bound + ".";
  banner_->setText(banner);
  banner_->show();
  status_->setText("Run of " + QFileInfo(QString::fromStdString(results.genotypeFile)).fileName() + "; report in " +
                   QDir::toNativeSeparators(reportPath));
  saveButton_->setEnabled(true);
}

// Returns the paths written. The list is empty before the first results and after a failure, and
// in the latter case the status line carries the error.
QStringList ResultsWindow::saveFiguresNextToReport() {
  QStringList written;
  if (figures_.empty()) return written;
  const QFileInfo report(reportPath_);
  // Each figure is a copy, so the prefix does not pile up in figures_ when saving again. For a
  // report run.out, a figure named map is written under the name run.out.map.
  for (plot::Figure figure : figures_) {
    figure.name = report.fileName() + "." + figure.name;
    const plot::PlotFilesOutcome outcome = plot::writeFigureFiles(figure, report.absolutePath().toStdString());
    for (const std::string& path : outcome.written) written << QString::fromStdString(path);
    // The first failure ends the saving; the figures after it are not tried.
    if (!outcome.error.empty()) {
      status_->setText(QString::fromStdString(outcome.error));
      return {};
    }
  }
  status_->setText("Saved " + QString::number(written.size()) + " files in " +
                   QDir::toNativeSeparators(report.absolutePath()));
  return written;
}

}  // namespace migrastat::app
