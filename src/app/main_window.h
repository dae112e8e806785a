#pragma once
// The main window: the menus, the start and stop buttons, the log pane and the
// progress bar, and the run it starts.
#include <QMainWindow>
#include <QString>
#include <functional>
#include <memory>

#include "run/run_driver.h"
#include "run/session.h"

class QAction;
class QFileDialog;
class QMenuBar;
class QPlainTextEdit;
class QPrinter;
class QToolButton;

namespace migrastat::app {

class CaptionPanel;
class ProgressBar;
class TOKHelpBottomDlg;
class TOKHelpBottomDlg1;
class ResultsWindow;
class WindowHost;

// The main window: the run button, the progress bar, the log pane and the
// menus. It owns the session that every run borrows, and the two settings
// dialogs, which exist hidden from start-up on.
class TForm1 : public QMainWindow {
  Q_OBJECT
 public:
  explicit TForm1(QWidget* parent = nullptr);
  ~TForm1() override;

  // The controls, each with its designer name as its Qt object name, which
  // the layout and the tests find it by (in comments).
  CaptionPanel* captionPanel;  // Panel1: the strip across the top
  QToolButton* runButton;      // SpeedButton1: the green button
  // Stops the run in progress; enabled only during a run (StopButton).
  QToolButton* stopButton;
  ProgressBar* progressBar;           // dxfProgressBar1
  QPlainTextEdit* logPane;            // Memo1: the directions, then every run's lines
  QFileDialog* openDialog;            // OpenDialog1: holds the file the next run reads
  QMenuBar* mainMenu;                 // MainMenu1
  TOKHelpBottomDlg* programSettings;  // OKHelpBottomDlg: Program Settings
  TOKHelpBottomDlg1* outputSettings;  // OKHelpBottomDlg1: Output settings

  // The results of the last completed run, opened from the Results menu.
  ResultsWindow* resultsWindow;

  // The file name held by openDialog, which the next run reads: empty until
  // a file was chosen. Setting it is what choosing a file in the dialog does;
  // the title bar names the file.
  const QString& openDialogFileName() const { return openDialogFileName_; }
  void setOpenDialogFileName(const QString& fileName);

  // The file types openDialog offers: the files a run reads (the patterns of
  // the table of the input formats), and all files.
  static const QStringList kOpenDialogFilters;

  bool isRunning() const { return running_; }
  // The report of the last completed run (absolute), which File, Print...
  // prints; empty before the first.
  const QString& lastReportPath() const { return lastReportPath_; }
  // Where File, Save writes the log pane: the file last chosen in Save As
  // (empty before, when Save asks as Save As does).
  const QString& logFileName() const { return logFileName_; }
  // The printer the print dialogs set up, kept from one print to the next.
  QPrinter& printer();
  // What a press of the run button hands to the run right now.
  RunRequest runRequest() const;

  // Closing the window ends the process with this status.
  static constexpr int kCloseExitStatus = 1;
  // How closing ends the process; tests put a recorder in its place.
  using ProcessExit = std::function<void(int status)>;
  void setProcessExit(ProcessExit processExit) { processExit_ = std::move(processExit); }

 public slots:
  void SpeedButton1Click();
  void StopButtonClick();
  void Open1Click();
  void Save1Click();
  void SaveAs1Click();
  void Print1Click();
  void PrintFigure1Click();
  void programsettings1Click();
  void outputsettings1Click();
  void ShowResults1Click();
  void SaveFigures1Click();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void buildMenus();
  void FormClose();
  bool saveLogTo(const QString& fileName);

  std::unique_ptr<Session> session_;
  std::unique_ptr<WindowHost> host_;
  QString openDialogFileName_;
  QAction* showResults_ = nullptr;
  QAction* saveFigures_ = nullptr;
  QAction* printReport_ = nullptr;
  QAction* printFigure_ = nullptr;
  QString lastReportPath_;
  QString logFileName_;
  std::unique_ptr<QPrinter> printer_;
  bool running_ = false;
  // The window was closed during a run: the program ends once the run has
  // stopped and removed its temporary files.
  bool closeRequested_ = false;
  bool outerSizeApplied_ = false;
  ProcessExit processExit_;
};

}  // namespace migrastat::app
