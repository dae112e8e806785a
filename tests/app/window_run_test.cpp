// Runs started from the window: the run button, the log pane and progress
// bar, the message boxes of failed runs, the file chosen in the open dialog, the
// menus and dialogs during a run, and what closing the window does.
#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QToolButton>
#include <fstream>
#include <sstream>

#include "app/application.h"
#include "app/main_window.h"
#include "app/output_settings_dialog.h"
#include "app/program_settings_dialog.h"
#include "app/progress_bar.h"
#include "app/results_window.h"
#include "modal_helpers.h"
#include "support/recording_host.h"
#include "run/run_driver.h"

using migrastat::app::TForm1;
using migrastat::app::testing::ModalWatch;
using migrastat::app::testing::pressOkOnNextBox;
using migrastat::app::testing::ShownBox;

namespace {

const QString kExampleFile = MIGRASTAT_SOURCE_DIR "/examples/three-populations.txt";
constexpr int kDirectionLines = 8;

QStringList memoLines(const TForm1& form) { return form.logPane->toPlainText().split('\n'); }

// The lines a run added after the directions.
QStringList runLines(const TForm1& form) { return memoLines(form).mid(kDirectionLines); }

QStringList toQStrings(const std::vector<std::string>& lines) {
  QStringList list;
  for (const std::string& line : lines) list << QString::fromStdString(line);
  return list;
}

QByteArray fileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A short run: a few hundred iterations keep each test quick.
void setShortRun(TForm1& form, const QString& reportPath) {
  form.programSettings->iterationsField->setText("300");
  form.programSettings->samplingFrequencyField->setText("20");
  form.programSettings->burnInField->setText("100");
  form.programSettings->reportPathField->setText(reportPath);
}

void pressRunButton(TForm1& form) { QTest::mouseClick(form.runButton, Qt::LeftButton); }

// The temporary files a run left in a folder (.NAME.XXXXXXXXXXXX.tmp).
QStringList temporaryFiles(const QString& folder) {
  return QDir(folder).entryList({".*.tmp"}, QDir::Files | QDir::Hidden);
}

// Types fileName into the next file dialog and accepts it, as a user would.
std::unique_ptr<ModalWatch> chooseInNextFileDialog(const QString& fileName, QString* title = nullptr) {
  return std::make_unique<ModalWatch>([fileName, title](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    if (!dialog) return modal->close(), void();
    if (title) *title = dialog->windowTitle();
    // Chosen over the name the dialog proposes.
    dialog->selectFile(fileName);
    static_cast<QDialog*>(dialog)->accept();
  });
}

// Prints to pdf from the next print dialog, through its own print-to-file
// choice; records the dialog's title.
std::unique_ptr<ModalWatch> printToFileInNextDialog(const QString& pdf, QString& title) {
  return std::make_unique<ModalWatch>([pdf, &title](QWidget* modal) {
    auto* dialog = qobject_cast<QPrintDialog*>(modal);
    if (!dialog) return modal->close(), void();
    title = dialog->windowTitle();
    dialog->printer()->setOutputFormat(QPrinter::PdfFormat);
    dialog->printer()->setOutputFileName(pdf);
    if (auto* fileName = dialog->findChild<QLineEdit*>("filename")) fileName->setText(pdf);
    dialog->accept();
  });
}

// The pages of a PDF the program printed.
int pdfPages(const QByteArray& pdf) {
  return static_cast<int>(pdf.count("/Type /Page\n") + pdf.count("/Type /Page\r"));
}

}  // namespace

class WindowRunTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { migrastat::app::initialiseApplication(); }

  void init() {
    QVERIFY(dir_.isValid());
    genotypes_ = dir_.filePath("genotypes.txt");
    if (!QFile::exists(genotypes_)) QVERIFY(QFile::copy(kExampleFile, genotypes_));
    report_ = dir_.filePath("report.txt");
    QFile::remove(report_);
  }

  void withoutAReadableFileTheRunShowsABox_data() {
    QTest::addColumn<QString>("chosenFile");
    QTest::newRow("no file chosen") << QString();
    QTest::newRow("file gone") << "/nonexistent/genotypes.txt";
    QTest::newRow("a folder") << QString(MIGRASTAT_SOURCE_DIR);
  }
  void withoutAReadableFileTheRunShowsABox() {
    QFETCH(QString, chosenFile);
    TForm1 form;
    form.show();
    setShortRun(form, report_);
    form.setOpenDialogFileName(chosenFile);
    ShownBox shown;
    auto watch = pressOkOnNextBox(shown);
    pressRunButton(form);
    QVERIFY(shown.isMessageBox);
    QCOMPARE(shown.text, QString("You haven't opened a file yet."));
    QCOMPARE(shown.title, QString("Migrastat 1.2"));
    QCOMPARE(shown.buttonCount, 1);
    QVERIFY(shown.hasOkButton);
    QCOMPARE(runLines(form), QStringList({migrastat::kBannerLine, migrastat::kAuthorshipLine, ""}));
    QVERIFY(!QFile::exists(report_));
    QVERIFY(!form.isRunning());
  }

  void aSettingThatDoesNotConvertShowsABox_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    QTest::newRow("iterations 2.5") << "Edit2"
                                    << "2.5"
                                    << "Iterations: '2.5' is not a whole number";
    QTest::newRow("deltaF on row 7") << "Edit7"
                                     << "abc"
                                     << "Delta for F: 'abc' is not a decimal number";
    QTest::newRow("seed") << "Edit1"
                          << "x"
                          << "Random seed: 'x' is not a whole number";
    QTest::newRow("deltam on row 6") << "Edit8"
                                     << "0,1"
                                     << "Delta for migration rate: '0,1' is not a decimal number";
  }
  void aSettingThatDoesNotConvertShowsABox() {
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(QString, message);
    TForm1 form;
    form.show();
    setShortRun(form, report_);
    form.programSettings->findChild<QLineEdit*>(field)->setText(text);
    form.setOpenDialogFileName(genotypes_);
    ShownBox shown;
    auto watch = pressOkOnNextBox(shown);
    pressRunButton(form);
    QCOMPARE(shown.text, message);
    QCOMPARE(shown.title, QString("Migrastat 1.2"));
    QCOMPARE(runLines(form), QStringList({migrastat::kBannerLine, migrastat::kAuthorshipLine, ""}));
    QVERIFY(!QFile::exists(report_));
  }

  // The window hands the run its file, its eight texts and its twelve marks:
  // the log and the report equal those of a headless run given the same.
  void completeRunFromTheWindow() {
    TForm1 form;
    form.show();
    migrastat::app::TOKHelpBottomDlg& program = *form.programSettings;
    program.seedField->setText("7");
    setShortRun(form, report_);
    program.deltaMField->setText("0.12");  // row 6: deltam
    program.deltaFField->setText("0.11");  // row 7: deltaF
    form.outputSettings->checkBox(5)->setChecked(false);
    form.outputSettings->checkBox(11)->setChecked(true);
    form.setOpenDialogFileName(genotypes_);

    migrastat::RunRequest expected;
    expected.genotypeFileName = genotypes_.toStdString();
    expected.texts = {.seed = "7",
                      .iterations = "300",
                      .samplingFrequency = "20",
                      .burnIn = "100",
                      .deltap = "0.15",
                      .deltam = "0.12",
                      .deltaF = "0.11",
                      .reportPath = dir_.filePath("headless.txt").toStdString()};
    expected.boxes[4] = false;
    expected.boxes[10] = true;
    expected.moveRules = migrastat::MoveRules::Corrected;  // the window has no other choice
    auto session = migrastat::Session::create();
    migrastat::RecordingHost headless;
    QCOMPARE(migrastat::runAnalysis(*session, headless, expected), migrastat::RunOutcome::Completed);
    headless.logLines[3] = report_.toStdString();  // the report name is the run's fourth line

    ShownBox unexpected;
    auto watch = pressOkOnNextBox(unexpected);
    pressRunButton(form);
    QVERIFY2(!unexpected.isMessageBox, qPrintable(unexpected.text));
    QVERIFY(!form.isRunning());

    // The window alone adds where the report went.
    const QStringList windowLines = toQStrings(headless.logLines) << "The report is in " + report_;
    QCOMPARE(runLines(form), windowLines);
    const QByteArray report = fileBytes(report_);
    QCOMPARE(report, fileBytes(dir_.filePath("headless.txt")));
    QVERIFY(report.contains("Loci are:"));
    QVERIFY(report.contains("deltam (mig rate) is 0.12\ndeltaF (inbreeding) is 0.11\ninitial value of idum is 7\n"));
    QCOMPARE(form.progressBar->maximum(), 300);
    QCOMPARE(form.progressBar->value(), 300);
    QCOMPARE(form.progressBar->text(), QString("100%"));

    // A second run writes the same report again; its lines follow the first run's.
    QFile::remove(report_);
    pressRunButton(form);
    QCOMPARE(runLines(form), windowLines + windowLines);
    QCOMPARE(fileBytes(report_), report);
  }

  void capacityExcessShowsABoxAndTheProgramStaysOpen() {
    const QString tooMany = dir_.filePath("twenty-populations.txt");
    {
      QFile file(tooMany);
      QVERIFY(file.open(QIODevice::WriteOnly));
      QTextStream out(&file);
      for (int p = 1; p <= 20; ++p) out << "ind" << p << " pop" << p << " L1 100 102\n";
    }
    TForm1 form;
    form.show();
    setShortRun(form, report_);
    form.setOpenDialogFileName(tooMany);
    ShownBox shown;
    auto watch = pressOkOnNextBox(shown);
    pressRunButton(form);
    QCOMPARE(shown.text, QString("The program exited prematurely because the number of populations exceeds capacity"));
    QVERIFY(form.isVisible());

    form.setOpenDialogFileName(genotypes_);
    pressRunButton(form);
    QCOMPARE(memoLines(form).mid(memoLines(form).size() - 2),
             QStringList({"Run is completed", "The report is in " + report_}));
  }

  // A GENEPOP file chosen in the window runs as the same data in the
  // program's own format does; a malformed one shows the file, line and
  // fault in a box and writes no report.
  void aGenepopFileRunsAsItsConversionAndAMalformedOneShowsABox() {
    const QString files = MIGRASTAT_SOURCE_DIR "/tests/formats/files/";
    QByteArray nativeReport;
    for (const QString& name : {QString("dataset.txt"), QString("dataset.gen")}) {
      TForm1 form;
      form.show();
      setShortRun(form, report_);
      form.setOpenDialogFileName(files + name);
      ShownBox unexpected;
      auto watch = pressOkOnNextBox(unexpected);
      pressRunButton(form);
      QVERIFY2(!unexpected.isMessageBox, qPrintable(unexpected.text));
      QCOMPARE(memoLines(form).mid(memoLines(form).size() - 2),
               QStringList({"Run is completed", "The report is in " + report_}));
      // The names the conversion changed are said in the log pane, before the run's lines.
      const QStringList said = runLines(form).mid(0, 2);
      if (name.endsWith(".gen")) {
        QVERIFY2(said[0].startsWith(files + name + ": renamed 4 of 7 individuals ("), qPrintable(said[0]));
        QVERIFY2(said[1].startsWith(files + name + ": renamed 2 of 3 loci ("), qPrintable(said[1]));
      } else {
        QCOMPARE(said[0], QString(migrastat::kBannerLine));
      }
      // The results name the file chosen, not its converted copy.
      QVERIFY(form.resultsWindow->statusLine()->text().startsWith("Run of " + name + ";"));
      if (nativeReport.isEmpty())
        nativeReport = fileBytes(report_);
      else
        QCOMPARE(fileBytes(report_), nativeReport);
      QFile::remove(report_);
    }

    const QString bad = dir_.filePath("bad.gen");
    {
      QFile file(bad);
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write("title\nL1\npop\nA, 0101\nB, 01x1\n");
    }
    TForm1 form;
    form.show();
    setShortRun(form, report_);
    form.setOpenDialogFileName(bad);
    ShownBox shown;
    auto watch = pressOkOnNextBox(shown);
    pressRunButton(form);
    QCOMPARE(shown.text, bad + ", line 5: genotype \"01x1\" of individual B is not 4 or 6 digits");
    QVERIFY(!QFile::exists(report_));
    QVERIFY(!form.isRunning());
  }

  // A STRUCTURE file whose layout reads its flag column as a locus: the
  // warning is in the log pane, and the run goes on as the command line's.
  void aStructureLayoutThatLooksWrongIsWarnedOfInTheLogPane() {
    const QString flagged = dir_.filePath("flags.str");
    {
      QFile file(flagged);
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write("a 1 1 10 20\na 1 1 12 22\nb 2 1 12 20\nb 2 1 14 22\nc 2 1 10 20\nc 2 1 14 20\n");
    }
    TForm1 form;
    form.show();
    setShortRun(form, report_);
    form.setOpenDialogFileName(flagged);
    ShownBox unexpected;
    auto watch = pressOkOnNextBox(unexpected);
    pressRunButton(form);
    QVERIFY2(!unexpected.isMessageBox, qPrintable(unexpected.text));
    QVERIFY2(runLines(form)[0].startsWith("warning: " + flagged +
                                          ": locus 1 (locus1) holds nothing but 0 and 1, as a column of population "
                                          "flags (popflag) does; "),
             qPrintable(runLines(form)[0]));
    QCOMPARE(runLines(form)[1], QString(migrastat::kBannerLine));
    QCOMPARE(memoLines(form).last(), "The report is in " + report_);
  }

  void theFileChosenInOpenDialogStaysWhenCancelled() {
    TForm1 form;
    form.show();
    QCOMPARE(form.openDialogFileName(), QString());
    QAction* open = form.findChild<QAction*>("Open1");
    QWidget* shownDialog = nullptr;
    {
      ModalWatch choose([&](QWidget* modal) {
        shownDialog = modal;
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (!dialog) return modal->close(), void();
        // Typed into the file name box, as a user would.
        auto* fileName = dialog->findChild<QLineEdit*>("fileNameEdit");
        if (!fileName) return modal->close(), void();
        fileName->setText(genotypes_);
        static_cast<QDialog*>(dialog)->accept();  // as the Open button does
      });
      open->trigger();
    }
    QCOMPARE(shownDialog, static_cast<QWidget*>(form.openDialog));
    QCOMPARE(form.openDialogFileName(), genotypes_);
    QCOMPARE(form.windowTitle(), QString("Migrastat - genotypes.txt"));
    QCOMPARE(form.openDialog->nameFilters(),
             QStringList({"Genotype files (*.txt *.dat *.gen *.str *.stru *.csv *.tsv)", "All files (*)"}));
    {
      ModalWatch cancel([](QWidget* modal) {
        if (auto* dialog = qobject_cast<QDialog*>(modal))
          dialog->reject();
        else
          modal->close();
      });
      open->trigger();
      QVERIFY(cancel.fired());
    }
    QCOMPARE(form.openDialogFileName(), genotypes_);
    QCOMPARE(form.windowTitle(), QString("Migrastat - genotypes.txt"));
    QCOMPARE(form.runRequest().genotypeFileName, genotypes_.toStdString());
  }

  // The dialogs keep what was typed even after Cancel; the next run uses it.
  void cancelledEditsReachTheNextRun() {
    TForm1 form;
    form.show();
    setShortRun(form, report_);
    form.setOpenDialogFileName(genotypes_);
    {
      ModalWatch typeSeedAndCancel([&form](QWidget*) {
        QLineEdit* seed = form.programSettings->seedField;
        seed->setFocus();
        seed->selectAll();
        QTest::keyClicks(seed, "5");
        form.programSettings->cancelButton->click();
      });
      form.findChild<QAction*>("programsettings1")->trigger();
    }
    {
      ModalWatch dropSettingsSectionAndCancel([&form](QWidget*) {
        form.outputSettings->checkBox(2)->click();
        form.outputSettings->cancelButton->click();
      });
      form.findChild<QAction*>("outputsettings1")->trigger();
    }
    pressRunButton(form);
    const QByteArray report = fileBytes(report_);
    QVERIFY(report.contains("initial value of idum is 5\n"));
    QVERIFY(!report.contains("Loci are:"));  // the data echo of box 2 is gone
  }

  // The message pump delivers a second click; it must not start a nested run.
  void aSecondClickDuringARunDoesNothing() {
    TForm1 form;
    form.show();
    setShortRun(form, report_);
    form.setOpenDialogFileName(genotypes_);
    bool clickedWhileRunning = false;
    QTimer::singleShot(0, &form, [&] {
      clickedWhileRunning = form.isRunning();
      pressRunButton(form);
    });
    pressRunButton(form);
    QVERIFY(clickedWhileRunning);
    const QStringList lines = runLines(form);
    QCOMPARE(lines.count(migrastat::kBannerLine), 1);
    QCOMPARE(lines.count("Run is completed"), 1);
    QCOMPARE(lines.count("Number of iterations is: 0"), 1);
  }

  // Menus and dialogs stay live during a run; what is changed there applies
  // to the next run, not to the one in progress.
  void settingsChangedDuringARunApplyToTheNextRun() {
    TForm1 form;
    form.show();
    setShortRun(form, report_);
    form.setOpenDialogFileName(genotypes_);
    bool openedWhileRunning = false;
    QTimer::singleShot(0, &form, [&] {
      openedWhileRunning = form.isRunning();
      ModalWatch typeSeed([&form](QWidget*) {
        form.programSettings->seedField->setText("8");
        form.programSettings->okButton->click();
      });
      form.findChild<QAction*>("programsettings1")->trigger();
    });
    pressRunButton(form);
    QVERIFY(openedWhileRunning);
    QVERIFY(fileBytes(report_).contains("initial value of idum is 10\n"));
    QCOMPARE(form.programSettings->seedField->text(), QString("8"));
    pressRunButton(form);
    QVERIFY(fileBytes(report_).contains("initial value of idum is 8\n"));
  }

  // In this process the exit is recorded; the window process test checks
  // that the real program ends with the status.
  void closingTheWindowEndsTheProcessWithStatusOne_data() {
    QTest::addColumn<bool>("byExitItem");
    QTest::addColumn<bool>("duringARun");
    QTest::newRow("close box") << false << false;
    QTest::newRow("File, Exit") << true << false;
    QTest::newRow("close box during a run") << false << true;
    QTest::newRow("File, Exit during a run") << true << true;
  }
  void closingTheWindowEndsTheProcessWithStatusOne() {
    QFETCH(bool, byExitItem);
    QFETCH(bool, duringARun);
    TForm1 form;
    form.show();
    setShortRun(form, report_);
    form.setOpenDialogFileName(genotypes_);
    const QByteArray earlier = "an earlier report\n";
    {
      QFile previous(report_);
      QVERIFY(previous.open(QIODevice::WriteOnly));
      previous.write(earlier);
    }
    ShownBox unexpected;
    auto watch = pressOkOnNextBox(unexpected);
    QList<int> statuses;
    bool endedWhileRunning = false;
    form.setProcessExit([&](int status) {
      statuses << status;
      endedWhileRunning = form.isRunning();
    });
    auto close = [&] {
      if (byExitItem)
        form.findChild<QAction*>("Exit1")->trigger();
      else
        form.close();
    };
    if (duringARun) {
      QTimer::singleShot(0, &form, close);
      pressRunButton(form);
    } else {
      close();
    }
    QCOMPARE(statuses, QList<int>({1}));
    QCOMPARE(endedWhileRunning, duringARun);
    // A run closed in its course stopped first, quietly: the previous report
    // is whole and its temporary file is gone.
    QVERIFY2(!unexpected.isMessageBox, qPrintable(unexpected.text));
    QCOMPARE(fileBytes(report_), earlier);
    QCOMPARE(temporaryFiles(dir_.path()), QStringList());
    if (duringARun) QVERIFY(!runLines(form).contains("Run is completed"));
  }

  // Stop ends the run as SIGINT ends the command line's: before the next
  // iteration, with the message of a stopped run, the previous report whole
  // and no temporary file; the next run goes to its end.
  void theStopButtonStopsTheRunAndKeepsThePreviousReport() {
    TForm1 form;
    form.show();
    setShortRun(form, report_);
    form.programSettings->iterationsField->setText("3000000");  // far longer than the test
    form.setOpenDialogFileName(genotypes_);
    const QByteArray earlier = "an earlier report\n";
    {
      QFile previous(report_);
      QVERIFY(previous.open(QIODevice::WriteOnly));
      previous.write(earlier);
    }
    bool enabledWhileRunning = false;
    QTimer::singleShot(0, &form, [&] {
      enabledWhileRunning = form.stopButton->isEnabled();
      QTest::mouseClick(form.stopButton, Qt::LeftButton);
    });
    QVERIFY(!form.stopButton->isEnabled());
    ShownBox shown;
    auto watch = pressOkOnNextBox(shown);
    pressRunButton(form);
    QVERIFY(enabledWhileRunning);
    QVERIFY(!form.isRunning());
    QVERIFY(!form.stopButton->isEnabled());
    QCOMPARE(shown.text, "Run is stopped: the report " + report_ + " was not changed.");
    QCOMPARE(shown.title, QString("Migrastat 1.2"));
    QCOMPARE(fileBytes(report_), earlier);
    QCOMPARE(temporaryFiles(dir_.path()), QStringList());
    QVERIFY(!runLines(form).contains("Run is completed"));
    QVERIFY(form.progressBar->value() < 3000000);
    QVERIFY(!form.findChild<QAction*>("ShowResults1")->isEnabled());

    form.programSettings->iterationsField->setText("300");
    pressRunButton(form);
    QCOMPARE(memoLines(form).mid(memoLines(form).size() - 2),
             QStringList({"Run is completed", "The report is in " + report_}));
    QVERIFY(fileBytes(report_).contains("initial value of idum is 10\n"));
  }

  // Save As asks where to write the log pane, Save then writes there again
  // without asking; a file that cannot be written says why.
  void saveAndSaveAsWriteTheLogPane() {
    TForm1 form;
    form.show();
    const QString log = dir_.filePath("window-log.txt");
    QFile::remove(log);
    QString title;
    {
      // Save with no file chosen yet asks as Save As does.
      auto choose = chooseInNextFileDialog(log, &title);
      form.findChild<QAction*>("Save1")->trigger();
      QVERIFY(choose->fired());
    }
    QCOMPARE(title, QString("Save the log"));
    QCOMPARE(form.logFileName(), log);
    QCOMPARE(fileBytes(log), (form.logPane->toPlainText() + "\n").toUtf8());

    setShortRun(form, report_);
    form.setOpenDialogFileName(genotypes_);
    pressRunButton(form);
    {
      ModalWatch noDialog([](QWidget* modal) { modal->close(); });
      form.findChild<QAction*>("Save1")->trigger();
      QCoreApplication::processEvents();
      QVERIFY(!noDialog.fired());
    }
    const QByteArray saved = fileBytes(log);
    QVERIFY(saved.endsWith("Run is completed\nThe report is in " + report_.toUtf8() + "\n"));
    QVERIFY(saved.startsWith("Directions: after running the program, go to 'Open'\n"));

    const QString elsewhere = dir_.filePath("second-log.txt");
    {
      auto choose = chooseInNextFileDialog(elsewhere);
      form.findChild<QAction*>("SaveAs1")->trigger();
    }
    QCOMPARE(fileBytes(elsewhere), saved);
    QCOMPARE(form.logFileName(), elsewhere);

    // The dialog takes only a folder that exists; Save meets one removed since.
    QVERIFY(QDir(dir_.path()).mkdir("gone"));
    const QString nowhere = dir_.filePath("gone/log.txt");
    {
      auto choose = chooseInNextFileDialog(nowhere);
      form.findChild<QAction*>("SaveAs1")->trigger();
    }
    QCOMPARE(fileBytes(nowhere), saved);
    QVERIFY(QDir(dir_.filePath("gone")).removeRecursively());
    ShownBox shown;
    {
      auto box = pressOkOnNextBox(shown);
      form.findChild<QAction*>("Save1")->trigger();
    }
    QCOMPARE(shown.text, "Can't write the log to " + nowhere + ": No such file or directory");
    QCOMPARE(form.logFileName(), nowhere);
  }

  // Print report prints the report of the last completed run, Print figure
  // the figure the results window shows, each through the print dialog.
  void printingTheReportAndTheShownFigure() {
    TForm1 form;
    form.show();
    setShortRun(form, report_);
    form.setOpenDialogFileName(genotypes_);
    pressRunButton(form);
    QVERIFY(form.findChild<QAction*>("Print1")->isEnabled());
    QCOMPARE(form.lastReportPath(), report_);

    QString title;
    const QString reportPdf = dir_.filePath("report.pdf");
    {
      auto print = printToFileInNextDialog(reportPdf, title);
      form.findChild<QAction*>("Print1")->trigger();
      QVERIFY(print->fired());
    }
    QCOMPARE(title, QString("Print the report"));
    const QByteArray report = fileBytes(reportPdf);
    QVERIFY2(report.startsWith("%PDF"), report.left(20).constData());
    // The report runs to several pages of a fixed-width font.
    QVERIFY2(pdfPages(report) >= 2, qPrintable(QString::number(pdfPages(report))));

    form.resultsWindow->tabs()->setCurrentIndex(1);
    const QString figurePdf = dir_.filePath("figure.pdf");
    {
      auto print = printToFileInNextDialog(figurePdf, title);
      form.findChild<QAction*>("PrintFigure1")->trigger();
      QVERIFY(print->fired());
    }
    QCOMPARE(title, "Print the figure " + form.resultsWindow->figures()[1].title);
    const QByteArray figure = fileBytes(figurePdf);
    QVERIFY(figure.startsWith("%PDF"));
    QCOMPARE(pdfPages(figure), 1);
    // For looking at by eye: MIGRASTAT_SCREENSHOT_DIR=/tmp/shots.
    if (const QString folder = qEnvironmentVariable("MIGRASTAT_SCREENSHOT_DIR"); !folder.isEmpty()) {
      QDir().mkpath(folder);
      for (const QString& pdf : {reportPdf, figurePdf}) {
        QFile::remove(folder + "/printed-" + QFileInfo(pdf).fileName());
        QFile::copy(pdf, folder + "/printed-" + QFileInfo(pdf).fileName());
      }
    }

    // Cancelled, nothing is printed.
    {
      ModalWatch cancel([](QWidget* modal) {
        if (auto* dialog = qobject_cast<QDialog*>(modal))
          dialog->reject();
        else
          modal->close();
      });
      QFile::remove(figurePdf);
      form.findChild<QAction*>("PrintFigure1")->trigger();
      QVERIFY(cancel.fired());
    }
    QVERIFY(!QFile::exists(figurePdf));

    // A report gone since says so.
    QFile::remove(report_);
    ShownBox shown;
    {
      auto box = pressOkOnNextBox(shown);
      form.findChild<QAction*>("Print1")->trigger();
    }
    QVERIFY(shown.text.startsWith("Can't read the report " + report_ + ": "));
  }

 private:
  QTemporaryDir dir_;
  QString genotypes_;  // a copy of the bundled example
  QString report_;
};

QTEST_MAIN(WindowRunTest)
#include "window_run_test.moc"
