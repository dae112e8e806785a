#include "app/main_window.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QTabWidget>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <string_view>
#include <vector>

#include "app/application.h"
#include "app/caption_panel.h"
#include "app/output_settings_dialog.h"
#include "app/program_settings_dialog.h"
#include "app/progress_bar.h"
#include "app/results_window.h"
#include "app/window_host.h"
#include "formats/genotype_files.h"
#include "formats/input_formats.h"
#include "report/output_file.h"
#include "run/run_results.h"

namespace migrastat::app {
namespace {

constexpr QPoint kWindowPosition(133, 185);
constexpr QSize kWindowOuterSize(692, 523);
constexpr int kPanelHeight = 25;

const char* const kDirections[] = {
    "Directions: after running the program, go to 'Open'",
    "under the 'File' option and choose your input file.",
    "",
    " ",
    "Next, choose your desired run and output parameters.",
    "These are described further in the documentation.",
    "",
    "Finally, hit the green button to continue running.",
};

// A button's square: filled with colour, with a black rim.
QPixmap square(const QColor& colour) {
  QPixmap picture(16, 16);
  picture.fill(Qt::black);
  QPainter painter(&picture);
  painter.fillRect(1, 1, 14, 14, colour);
  return picture;
}

// The green button of the directions: bright green with a black rim.
QPixmap greenSquare() { return square(QColor(0, 255, 0)); }

// The Stop button beside it: red.
QPixmap redSquare() { return square(QColor(220, 0, 0)); }

// The report's bytes as text to print: its lines and tabs kept, names in
// them shown as everywhere outside the report.
QString reportText(const QByteArray& bytes) {
  QStringList lines;
  for (const QByteArray& line : bytes.split('\n')) {
    QStringList fields;
    for (const QByteArray& field : line.split('\t')) fields << displayText(field.constData(), field.size());
    lines << fields.join('\t');
  }
  if (bytes.endsWith('\n')) lines.removeLast();
  return lines.join('\n');
}

void endProcess(int status) {
  // Nothing is unwound: a run in progress stops where it is.
  std::cout.flush();
  std::fflush(nullptr);
  std::_Exit(status);
}

}  // namespace

const QStringList TForm1::kOpenDialogFilters = {QString::fromStdString(formats::genotypeFileFilter()), "All files (*)"};

TForm1::TForm1(QWidget* parent) : QMainWindow(parent), session_(Session::create()), processExit_(endProcess) {
  setObjectName("Form1");
  setWindowTitle("Migrastat");
  move(kWindowPosition);
  resize(kWindowOuterSize);

  auto* client = new QWidget(this);
  client->setObjectName("Form1Client");
  auto* layout = new QVBoxLayout(client);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  setCentralWidget(client);

  captionPanel = new CaptionPanel(client);
  captionPanel->setObjectName("Panel1");
  captionPanel->setFixedHeight(kPanelHeight);
  captionPanel->setCaption("Hit to Proceed" + QString(183, ' '));
  layout->addWidget(captionPanel);

  runButton = new QToolButton(captionPanel);
  runButton->setObjectName("SpeedButton1");
  runButton->setGeometry(24, 1, 23, 22);
  runButton->setAutoRaise(true);
  runButton->setFocusPolicy(Qt::NoFocus);
  runButton->setIcon(QIcon(greenSquare()));
  runButton->setIconSize({16, 16});
  connect(runButton, &QToolButton::clicked, this, &TForm1::SpeedButton1Click);

  stopButton = new QToolButton(captionPanel);
  stopButton->setObjectName("StopButton");
  stopButton->setGeometry(runButton->geometry().translated(runButton->width() + 2, 0));
  stopButton->setAutoRaise(true);
  stopButton->setFocusPolicy(Qt::NoFocus);
  stopButton->setIcon(QIcon(redSquare()));
  stopButton->setIconSize({16, 16});
  stopButton->setToolTip("Stop the run: the report stays as it was");
  stopButton->setEnabled(false);
  connect(stopButton, &QToolButton::clicked, this, &TForm1::StopButtonClick);
  captionPanel->setCaptionLeftLimit(stopButton->geometry().right() + 8);

  progressBar = new ProgressBar(captionPanel);
  progressBar->setObjectName("dxfProgressBar1");
  progressBar->setGeometry(344, 8, 222, 16);

  logPane = new QPlainTextEdit(client);
  logPane->setObjectName("Memo1");
  // Runs append to it; typing would only spoil the directions.
  logPane->setReadOnly(true);
  for (const char* line : kDirections) logPane->appendPlainText(line);
  layout->addWidget(logPane, 1);

  openDialog = new QFileDialog(this);
  openDialog->setObjectName("OpenDialog1");
  openDialog->setNameFilters(kOpenDialogFilters);

  buildMenus();

  programSettings = new TOKHelpBottomDlg(this);
  outputSettings = new TOKHelpBottomDlg1(this);

  resultsWindow = new ResultsWindow(this);

  host_ = std::make_unique<WindowHost>(*logPane, *progressBar, *this);
}

TForm1::~TForm1() = default;

void TForm1::buildMenus() {
  mainMenu = menuBar();
  mainMenu->setObjectName("MainMenu1");

  QMenu* file = mainMenu->addMenu("&File");
  file->setObjectName("File1");
  QAction* open = file->addAction("&Open...");
  open->setObjectName("Open1");
  connect(open, &QAction::triggered, this, &TForm1::Open1Click);
  // Save writes the log pane to the file Save As chose last.
  QAction* save = file->addAction("&Save log");
  save->setObjectName("Save1");
  save->setShortcut(QKeySequence::Save);
  connect(save, &QAction::triggered, this, &TForm1::Save1Click);
  QAction* saveAs = file->addAction("Save log &As...");
  saveAs->setObjectName("SaveAs1");
  connect(saveAs, &QAction::triggered, this, &TForm1::SaveAs1Click);
  file->addSeparator()->setObjectName("N1");
  // The print dialog sets up the printer too.
  printReport_ = file->addAction("&Print report...");
  printReport_->setObjectName("Print1");
  connect(printReport_, &QAction::triggered, this, &TForm1::Print1Click);
  file->addSeparator()->setObjectName("N2");
  QAction* exit = file->addAction("E&xit");
  exit->setObjectName("Exit1");
  // Exit closes the window, which ends the program as the close box does.
  connect(exit, &QAction::triggered, this, &QWidget::close);

  QMenu* parameters = mainMenu->addMenu("Parameters");
  parameters->setObjectName("Parameters1");
  QAction* programSettings = parameters->addAction("program settings");
  programSettings->setObjectName("programsettings1");
  connect(programSettings, &QAction::triggered, this, &TForm1::programsettings1Click);
  QAction* outputSettings = parameters->addAction("output settings");
  outputSettings->setObjectName("outputsettings1");
  connect(outputSettings, &QAction::triggered, this, &TForm1::outputsettings1Click);

  QMenu* results = mainMenu->addMenu("&Results");
  results->setObjectName("Results1");
  showResults_ = results->addAction("&Show results");
  showResults_->setObjectName("ShowResults1");
  connect(showResults_, &QAction::triggered, this, &TForm1::ShowResults1Click);
  saveFigures_ = results->addAction("Save &figures next to the report");
  saveFigures_->setObjectName("SaveFigures1");
  connect(saveFigures_, &QAction::triggered, this, &TForm1::SaveFigures1Click);
  printFigure_ = results->addAction("&Print figure...");
  printFigure_->setObjectName("PrintFigure1");
  connect(printFigure_, &QAction::triggered, this, &TForm1::PrintFigure1Click);
  // These wait for a completed run.
  for (QAction* action : {showResults_, saveFigures_, printFigure_, printReport_}) action->setEnabled(false);
}

RunRequest TForm1::runRequest() const {
  RunRequest request;
  request.genotypeFileName = QFile::encodeName(openDialogFileName_).toStdString();
  request.texts = programSettings->texts();
  request.boxes = outputSettings->boxes();
  request.beyondCapacity = programSettings->beyondCapacity();
  return request;
}

void TForm1::SpeedButton1Click() {
  // The message pump of a run delivers clicks too; a second run would work
  // on the tables of the first.
  if (running_) return;
  running_ = true;
  host_->clearStopRequest();
  stopButton->setEnabled(true);
  RunRequest request = runRequest();
  // Where the report goes, named before the run as the run names it.
  const QString reportPath = QFileInfo(QString::fromStdString(request.texts.reportPath)).absoluteFilePath();
  try {
    // A file in one of the field's formats is converted for this run only;
    // the run then reads the converted copy.
    const std::string chosenFile = request.genotypeFileName;
    const formats::RunInput input =
        formats::prepareRunInput(request.genotypeFileName, {}, request.texts.reportPath, writeImportCopy);
    // What the conversion says (names it changed, a layout that looks wrong)
    // goes to standard error, as on the command line, and to the log pane,
    // where the user of the window sees it.
    std::vector<std::string> said;
    for (const std::string& notice : input.notices()) said.push_back(request.genotypeFileName + ": " + notice);
    for (const std::string& warning : input.warnings())
      said.push_back("warning: " + request.genotypeFileName + ": " + warning);
    for (const std::string& line : said) {
      std::cerr << line << '\n';
      logPane->appendPlainText(displayText(line.data(), static_cast<long long>(line.size())));
    }
    request.genotypeFileName = input.path();
    RunResults results;
    if (runAnalysis(*session_, *host_, request, &results) == RunOutcome::Completed) {
      results.genotypeFile = chosenFile;
      logPane->appendPlainText("The report is in " + QDir::toNativeSeparators(reportPath));
      resultsWindow->showResults(results, reportPath);
      lastReportPath_ = reportPath;
      for (QAction* action : {showResults_, saveFigures_, printFigure_, printReport_}) action->setEnabled(true);
    }
  } catch (const std::exception& failure) {
    host_->showMessage(failure.what());
  }
  stopButton->setEnabled(false);
  // Closed during the run, which has stopped: its temporary report and the
  // converted copy of an imported file are gone now.
  if (closeRequested_) {
    closeRequested_ = false;
    FormClose();
  }
  running_ = false;
}

void TForm1::StopButtonClick() {
  if (running_) host_->requestStop();
}

bool TForm1::saveLogTo(const QString& fileName) {
  const QByteArray bytes = (logPane->toPlainText() + '\n').toUtf8();
  // Whole or not at all, as every file the program replaces.
  const int error = replaceFileWhole(QFile::encodeName(fileName).toStdString(),
                                     std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
  if (error != 0) {
    host_->showMessage("Can't write the log to " + QDir::toNativeSeparators(fileName).toStdString() + ": " +
                       std::strerror(error));
    return false;
  }
  logFileName_ = fileName;
  return true;
}

void TForm1::Save1Click() {
  if (logFileName_.isEmpty())
    SaveAs1Click();
  else
    saveLogTo(logFileName_);
}

void TForm1::SaveAs1Click() {
  QFileDialog dialog(this, "Save the log");
  dialog.setObjectName("SaveLogDialog");
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setNameFilters({"Text files (*.txt)", "All files (*)"});
  dialog.setDefaultSuffix("txt");
  dialog.selectFile(logFileName_.isEmpty() ? QString("migrastat-log.txt") : logFileName_);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  saveLogTo(dialog.selectedFiles().first());
}

QPrinter& TForm1::printer() {
  if (!printer_) printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
  return *printer_;
}

void TForm1::Print1Click() {
  if (lastReportPath_.isEmpty()) return;
  QFile file(lastReportPath_);
  if (!file.open(QIODevice::ReadOnly)) {
    host_->showMessage("Can't read the report " + QDir::toNativeSeparators(lastReportPath_).toStdString() + ": " +
                       file.errorString().toStdString());
    return;
  }
  const QByteArray bytes = file.readAll();
  printer().setPageOrientation(QPageLayout::Portrait);
  QPrintDialog dialog(&printer(), this);
  dialog.setObjectName("PrintDialog");
  dialog.setWindowTitle("Print the report");
  if (dialog.exec() != QDialog::Accepted) return;
  // The report's columns line up in a fixed-width font; its names are shown
  // as everywhere outside the report.
  QTextDocument document;
  document.setDefaultFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  document.setPlainText(reportText(bytes));
  document.print(&printer());
}

void TForm1::PrintFigure1Click() {
  const std::vector<plot::Figure>& figures = resultsWindow->figures();
  const int shown = resultsWindow->tabs()->currentIndex();
  if (shown < 0 || shown >= static_cast<int>(figures.size())) return;
  const plot::Figure& figure = figures[static_cast<std::size_t>(shown)];
  // A wide figure is offered across the page; the dialog can turn it back.
  printer().setPageOrientation(figure.size.width() > figure.size.height() ? QPageLayout::Landscape
                                                                          : QPageLayout::Portrait);
  QPrintDialog dialog(&printer(), this);
  dialog.setObjectName("PrintDialog");
  dialog.setWindowTitle("Print the figure " + figure.title);
  if (dialog.exec() != QDialog::Accepted) return;
  // The figure as the results window shows it, scaled to fill the page.
  QPainter painter;
  if (!painter.begin(&printer())) {
    host_->showMessage("Can't print the figure: the printer could not be started.");
    return;
  }
  const QRectF page = printer().pageLayout().paintRectPixels(printer().resolution());
  const double scale = std::min(page.width() / figure.size.width(), page.height() / figure.size.height());
  painter.translate((page.width() - figure.size.width() * scale) / 2, 0);
  painter.scale(scale, scale);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.fillRect(QRectF(QPointF(0, 0), figure.size), Qt::white);
  figure.paint(painter);
  painter.end();
}

void TForm1::setOpenDialogFileName(const QString& fileName) {
  openDialogFileName_ = fileName;
  setWindowTitle(fileName.isEmpty() ? QString("Migrastat") : "Migrastat - " + QFileInfo(fileName).fileName());
}

void TForm1::ShowResults1Click() {
  resultsWindow->show();
  resultsWindow->raise();
  resultsWindow->activateWindow();
}

void TForm1::SaveFigures1Click() {
  const QStringList written = resultsWindow->saveFiguresNextToReport();
  if (written.isEmpty())
    host_->showMessage(resultsWindow->statusLine()->text().toStdString());
  else
    logPane->appendPlainText("Figures saved: " + written.join(", "));
}

void TForm1::Open1Click() {
  if (openDialog->exec() != QDialog::Accepted) return;  // cancelling keeps the previous name
  const QStringList chosen = openDialog->selectedFiles();
  if (!chosen.isEmpty()) setOpenDialogFileName(chosen.first());
}

// How the settings dialogs were closed does not matter: their fields are
// read by the next run as they stand.
void TForm1::programsettings1Click() { programSettings->exec(); }

void TForm1::outputsettings1Click() { outputSettings->exec(); }

void TForm1::FormClose() { processExit_(kCloseExitStatus); }

void TForm1::closeEvent(QCloseEvent* event) {
  if (running_) {
    // The run stops before its next iteration and removes what it was
    // writing, so that no temporary file outlives the program; then the
    // program ends (SpeedButton1Click).
    closeRequested_ = true;
    host_->requestStop(true);
    event->ignore();
    return;
  }
  FormClose();
  event->accept();
}

void TForm1::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (outerSizeApplied_) return;
  outerSizeApplied_ = true;
  // The size is meant with the window's frame; the frame is known once shown.
  QTimer::singleShot(0, this, [this] {
    const QSize frame = frameGeometry().size() - geometry().size();
    if (!frame.isNull()) resize(kWindowOuterSize - frame);
  });
}

}  // namespace migrastat::app
