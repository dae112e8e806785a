#include "app/results_window.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "plot/plot_files.h"
#include "results/answer.h"
#include "results/stored_sample_trace.h"

namespace migrastat::app {
namespace {

constexpr double kSmallestScale = 0.5;

}  // namespace

FigureView::FigureView(plot::Figure figure, QWidget* parent) : QWidget(parent), figure_(std::move(figure)) {
  setObjectName(figure_.name);
  setMinimumSize((figure_.size * kSmallestScale).toSize());
  setAutoFillBackground(false);
}

QSize FigureView::sizeHint() const { return figure_.size.toSize(); }

void FigureView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::white);
  const double scale = std::min({1.0, width() / figure_.size.width(), height() / figure_.size.height()});
  painter.translate((width() - figure_.size.width() * scale) / 2, 0);
  painter.scale(scale, scale);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  figure_.paint(painter);
}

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
  saveButton_->setEnabled(false);
  connect(saveButton_, &QPushButton::clicked, this, [this] { saveFiguresNextToReport(); });
  row->addWidget(saveButton_);
  layout->addLayout(row);
}

void ResultsWindow::showResults(const RunResults& results, const QString& reportPath) {
  reportPath_ = reportPath;
  figures_ = {plot::migrationHeatMap(results), plot::ancestryPlot(results)};
  const std::vector<diagnose::Trace> traces = {
      results::storedSampleTrace(results, "the run's last " + std::to_string(results.storedSamples) + " samples")};
  if (results.storedSamples > 0) {
    figures_.push_back(plot::tracePlot(traces));
    figures_.push_back(plot::densityPlot(traces));
  }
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
  // One run's matrix is no evidence that the chain converged.
  QString banner = "A single run cannot show convergence: run several chains from other seeds (migrastat-cli run "
                   "--chains 4, or --converge) and compare them.";
  QString bound;
  for (const std::string& name : results::ratesAtBound(results))
    bound += (bound.isEmpty() ? "" : ", ") + QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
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

QStringList ResultsWindow::saveFiguresNextToReport() {
  QStringList written;
  if (figures_.empty()) return written;
  const QFileInfo report(reportPath_);
  for (plot::Figure figure : figures_) {
    figure.name = report.fileName() + "." + figure.name;
    const plot::PlotFilesOutcome outcome = plot::writeFigureFiles(figure, report.absolutePath().toStdString());
    for (const std::string& path : outcome.written) written << QString::fromStdString(path);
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
