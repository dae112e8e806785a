/*
 * Renders figures in memory as SVG and PNG and puts each file in place whole. writePlotFiles
 * checks the bounds, makes the folder, builds all the figures and checks their sizes before it
 * hands them one by one to writeFigureFiles. Errors travel as text in the outcome, next to the
 * paths already written. Painting needs a Qt GUI application, which PlotApplication supplies when
 * the program has none.
 */
#include "plot/plot_files.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "report/output_file.h"

namespace migrastat::plot {
namespace {

// Both formats paint through here, so they show the same picture. The white fill also matters for
// the PNG: a new QImage holds uninitialised pixels.
void paintOnWhite(QPainter& painter, const Figure& figure) {
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.fillRect(QRectF(QPointF(0, 0), figure.size), Qt::white);
  figure.paint(painter);
}

// Replaces the file whole (0), or leaves the previous one: the errno.
int writeBytes(const QString& path, const QByteArray& bytes) {
  return replaceFileWhole(QFile::encodeName(path).toStdString(),
                          std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

QByteArray svgBytes(const Figure& figure) {
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  QSvgGenerator svg;
  svg.setOutputDevice(&buffer);
  // The figure's pixels are of 96 dpi, as a browser's: at 100% the SVG shows at the size it is drawn.
  svg.setResolution(96);
  // The size is rounded to whole pixels while the view box keeps the exact one, so a fractional
  // figure is scaled slightly and not cut.
  svg.setSize(figure.size.toSize());
  svg.setViewBox(QRectF(QPointF(0, 0), figure.size));
  svg.setTitle(figure.title);
  svg.setDescription(QStringLiteral("Migrastat"));
  QPainter painter(&svg);
  paintOnWhite(painter, figure);
  // The generator completes the document when painting ends, so the buffer may be read only after
  // this.
  painter.end();
  return buffer.data();
}

// Pixels of the PNG per pixel of the figure. An 800 by 600 figure has 480,000 pixels and gets 2,
// giving 1600 by 1200; one of 8000 by 1000 starts from 1 and is cut to 4000 / 8000 = 0.5.
double pngRatio(const Figure& figure) {
  const double ratio = figure.size.width() * figure.size.height() < 6e5 ? 2 : 1;
  const double longSide = std::max(figure.size.width(), figure.size.height());
  return std::min(ratio, kMostPngSide / longSide);
}

QByteArray pngBytes(const Figure& figure) {
  const double ratio = pngRatio(figure);
  QImage image((figure.size * ratio).toSize(), QImage::Format_RGB32);
  // With the ratio set, the painter works in the figure's own coordinates and Qt scales them to
  // the image, so figure.paint needs no knowledge of the ratio.
  image.setDevicePixelRatio(ratio);
  QPainter painter(&image);
  paintOnWhite(painter, figure);
  painter.end();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // The result of save is not looked at here: when nothing could be encoded the bytes stay empty,
  // and writeFigureFiles reports that as EIO.
  image.save(&buffer, "PNG");
  return bytes;
}

}  // namespace

PlotFilesOutcome writeFigureFiles(const Figure& figure, const std::string& directory) {
  PlotFilesOutcome outcome;
  const QDir dir(QString::fromStdString(directory));
  // Both formats are rendered before either is written. If the PNG then fails, the SVG stays on
  // disk and is listed in written.
  const std::pair<QString, QByteArray> files[] = {
      {dir.filePath(figure.name + ".svg"), svgBytes(figure)},
      {dir.filePath(figure.name + ".png"), pngBytes(figure)},
  };
  for (const auto& [path, bytes] : files) {
    const int error = bytes.isEmpty() ? EIO : writeBytes(path, bytes);
    if (error != 0) {
      outcome.error =
          "Can't write plot file " + QDir::toNativeSeparators(path).toStdString() + ": " + std::strerror(error);
      return outcome;
    }
    outcome.written.push_back(QDir::toNativeSeparators(path).toStdString());
  }
  return outcome;
}

PlotFilesOutcome writePlotFiles(const RunResults& results, const std::vector<diagnose::Trace>& traces,
                                const TraceSelection& selection, const std::string& directory) {
  PlotFilesOutcome outcome;
  if (const std::string problem = plotBoundsProblem(results, traces, selection.columns); !problem.empty()) {
    outcome.error = problem;
    return outcome;
  }
  if (!QDir().mkpath(QString::fromStdString(directory))) {
    outcome.error = "Can't create the plot folder " + directory;
    return outcome;
  }
  // The order here is the order of the files written: the two matrix figures, then all trace
  // pages, then all density pages.
  std::vector<Figure> figures = {migrationHeatMap(results), ancestryPlot(results)};
  if (!traces.empty()) {
    const std::vector<TracePage> pages = tracePages(selection.columns, selection.selected);
    for (const TracePage& page : pages) figures.push_back(tracePlot(traces, page));
    for (const TracePage& page : pages) figures.push_back(densityPlot(traces, page));
  }
  // A separate pass before the writing loop, so that one figure too large stops the run before any
  // file is written.
  for (const Figure& figure : figures)
    if (figure.size.width() * figure.size.height() > kMostFigurePixels) {
      outcome.error = "The figure " + figure.name.toStdString() + " would be " +
                      std::to_string(static_cast<long long>(figure.size.width())) + " by " +
                      std::to_string(static_cast<long long>(figure.size.height())) +
                      " pixels, more than a figure may have: shorten the names of the populations.";
      return outcome;
    }
  for (const Figure& figure : figures) {
    PlotFilesOutcome one = writeFigureFiles(figure, directory);
    // The paths are taken over before the error is looked at, so a failed figure still reports the
    // file it did write.
    outcome.written.insert(outcome.written.end(), one.written.begin(), one.written.end());
    if (!one.error.empty()) {
      outcome.error = one.error;
      return outcome;
    }
  }
  return outcome;
}

namespace {

// Qt's notes about the session (no runtime folder, no session bus) are not
// the command's business; its warnings about painting are.
void quietMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  // A message starting with "QStandardPaths:" is dropped whatever its type, warnings included.
  if (type == QtDebugMsg || type == QtInfoMsg || message.startsWith(QStringLiteral("QStandardPaths:"))) return;
  std::fprintf(stderr, "%s\n", qFormatLogMessage(type, context, message).toLocal8Bit().constData());
}

}  // namespace

PlotApplication::PlotApplication() {
  // An application that already exists is used as it is: application_ stays null, and the message
  // handler and environment are left alone.
  if (QGuiApplication::instance()) return;
  qInstallMessageHandler(quietMessages);
  // Qt reads the platform while the application is constructed, so the variable must be set before
  // that. A value given by the user wins.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // QGuiApplication keeps references to argc and argv, which is why they are members, declared
  // before application_ and so destroyed after it.
  application_ = std::make_unique<QGuiApplication>(argc_, argv_);
}

// Defined here because the header only declares QGuiApplication, and unique_ptr needs the complete
// type to delete it.
PlotApplication::~PlotApplication() = default;

}  // namespace migrastat::plot
