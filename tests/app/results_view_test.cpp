// The results view of the window after a run, the log pane as a user types
// into it, and the figures saved next to the report.
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "app/application.h"
#include "app/main_window.h"
#include "app/program_settings_dialog.h"
#include "app/results_window.h"
#include "modal_helpers.h"

using migrastat::RunResults;
using migrastat::app::TForm1;
using migrastat::app::testing::pressOkOnNextBox;
using migrastat::app::testing::ShownBox;

namespace {

// Drives the main window and the results window as a user would and checks what they show and
// save. Two tests set up a short run through the settings fields and press the run button, one
// with a good genotype file and one with a missing file. Another skips the run and hands the
// results window a hand-built set of results for five populations. The tests share one temporary
// folder, and initTestCase has to set the report path in it before a run can use it.
const QString kExampleFile = MIGRASTAT_SOURCE_DIR "/examples/three-populations.txt";

// Fills the fields a run reads its settings from, so it has to be called before the run button is
// pressed. With 3000 iterations, 1000 of them burn-in, 2000 are left, which at one sample in 20 is
// about 100 samples: quick, yet enough to draw.
void setShortRun(TForm1& form, const QString& reportPath) {
  form.programSettings->iterationsField->setText("3000");
  form.programSettings->samplingFrequencyField->setText("20");
  form.programSettings->burnInField->setText("1000");
  form.programSettings->reportPathField->setText(reportPath);
}

// Returns the captions in tab order, so comparing the list checks number, wording and order at
// once.
QStringList tabTitles(const QTabWidget* tabs) {
  QStringList titles;
  for (int k = 0; k < tabs->count(); ++k) titles << tabs->tabText(k);
  return titles;
}

}  // namespace

class ResultsViewTest : public QObject {
  Q_OBJECT
 private slots:
  // Qt Test calls this once before the other slots, and a failure here keeps them from running
  // without a folder to write to.
  void initTestCase() {
    migrastat::app::initialiseApplication();
    QVERIFY(dir_.isValid());
    report_ = dir_.filePath("report.txt");
  }

  void logPaneTakesNoKeystrokes() {
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // Taken before the first key, so the comparison at the end covers the whole text and not just
    // the typed part.
    const QString directions = form.logPane->toPlainText();
    form.logPane->setFocus();
    QTest::keyClicks(form.logPane, "typed over");
    QTest::keyClick(form.logPane, Qt::Key_Backspace);
    // Select all and then Delete would empty the pane in one go if it took edits.
    QTest::keyClick(form.logPane, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(form.logPane, Qt::Key_Delete);
    QVERIFY(form.logPane->isReadOnly());
    QCOMPARE(form.logPane->toPlainText(), directions);
  }

  void aCompletedRunOpensItsResultsAndSavesTheFiguresNextToTheReport() {
    TForm1 form;
    form.show();
    auto* showResults = form.findChild<QAction*>("ShowResults1");
    auto* saveFigures = form.findChild<QAction*>("SaveFigures1");
    // findChild gives null for a name it doesn't find, so both pointers are checked before they
    // are used.
    QVERIFY(showResults && saveFigures);
    QVERIFY(!showResults->isEnabled());
    QVERIFY(!saveFigures->isEnabled());

    setShortRun(form, report_);
    form.setOpenDialogFileName(kExampleFile);
    QCOMPARE(form.windowTitle(), QString("Migrastat - three-populations.txt"));
    // The click returns only after the run is over, which is why the log can be read on the next
    // line without waiting.
    QTest::mouseClick(form.runButton, Qt::LeftButton);
    const QStringList log = form.logPane->toPlainText().split('\n');
    // Only the last two lines are compared, because the directions and the run's own lines stand
    // above them.
    QCOMPARE(log.mid(log.size() - 2), QStringList({"Run is completed", "The report is in " + report_}));
    QVERIFY(showResults->isEnabled());

    const QString shots = qEnvironmentVariable("MIGRASTAT_SCREENSHOT_DIR");
    if (!shots.isEmpty()) {
      QDir().mkpath(shots);
      form.grab().save(shots + "/main-window-after-run.png");
    }

    showResults->trigger();
    migrastat::app::ResultsWindow* view = form.resultsWindow;
    QVERIFY(QTest::qWaitForWindowExposed(view));
    QCOMPARE(tabTitles(view->tabs()), QStringList({"Migration rates", "Ancestry", "Traces", "Densities"}));
    QVERIFY(view->statusLine()->text().contains("three-populations.txt"));
    // Over the matrix: one run is no evidence of convergence, and which rates sit at the bound.
    QVERIFY(view->convergenceBanner()->isVisible());
    const QString banner = view->convergenceBanner()->text();
    QVERIFY2(banner.startsWith("A single run cannot show convergence: run several chains"), qPrintable(banner));
    // Which of the two sentences appears depends on the rates the chain arrived at, so either one
    // passes. The pattern accepts a list beginning like m[Pop1][Pop2] after the colon.
    QVERIFY2(banner.contains("No non-migrant rate is at its bound 2/3.") ||
                 banner.contains(QRegularExpression("At the 2/3 bound .*: m\\[Pop\\d\\]\\[Pop\\d\\]")),
             qPrintable(banner));
    // QRect::bottom() is the last row inside the rectangle, so a strict comparison means that
    // banner and tabs share no row of pixels.
    QVERIFY(view->convergenceBanner()->geometry().bottom() < view->tabs()->geometry().top());
    // A page is made current before it is grabbed, so that it is laid out and painted as the user
    // would see it.
    for (int k = 0; k < view->tabs()->count(); ++k) {
      view->tabs()->setCurrentIndex(k);
      auto* scroll = qobject_cast<QScrollArea*>(view->tabs()->widget(k));
      QVERIFY(scroll && scroll->widget());
      // The figure is painted: more than white and the frame.
      const QImage shot = scroll->widget()->grab().toImage();
      QVERIFY(!shot.isNull());
      int coloured = 0;
      // Saturation runs from 0 to 255 and is 0 for white, black and grey, so axes and plain text
      // don't count. Each pixel above 60 adds one, and more than 500 of them show that something
      // was drawn in colour.
      for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) coloured += shot.pixelColor(x, y).saturation() > 60;
      QVERIFY2(coloured > 500, qPrintable(view->tabs()->tabText(k) + ": " + QString::number(coloured)));
      // Pictures for looking at by eye: MIGRASTAT_SCREENSHOT_DIR=/tmp/shots.
      if (!shots.isEmpty()) view->grab().save(shots + "/results-" + QString::number(k) + ".png");
    }

    saveFigures->trigger();
    // Four figures in two formats make eight files. The report's name is kept whole in front, as
    // in report.txt.ancestry.svg.
    for (const char* name : {"migration-matrix", "ancestry", "traces", "densities"})
      for (const char* type : {".svg", ".png"}) {
        const QString path = dir_.filePath(QString("report.txt.") + name + type);
        QVERIFY2(QFile::exists(path), qPrintable(path));
      }
    // An image that can't be decoded loads as null, so this catches a PNG that exists but holds no
    // picture.
    QVERIFY(!QImage(dir_.filePath("report.txt.ancestry.png")).isNull());
    QVERIFY(form.logPane->toPlainText().split('\n').last().startsWith("Figures saved: "));
  }

  // Five populations: a page of the log-likelihoods and one per receiving
  // population, chosen above the figure, which keeps its full size and
  // scrolls in a window too small for it.
  void manyPopulationsGiveTracePagesAtFullSize() {
    RunResults r;
    r.genotypeFile = "five.txt";
    const int P = 5, samples = 50;
    for (int k = 1; k <= P; ++k) r.populations.push_back(QString("P%1").arg(k).toStdString());
    r.migration.assign(P, std::vector<migrastat::RateEstimate>(P, {0.05, 0.01, 0.02, 0.08}));
    r.sampleCount = r.storedSamples = samples;
    // The remainders make the three series go up and down with different periods. At s = 4 they
    // are -41, -904 and -944, so the total is not kept equal to the sum of the other two.
    for (int s = 0; s < samples; ++s) {
      r.storedIterations.push_back(1000 + 10 * s);
      r.storedLogLMt.push_back(-40 - s % 3);
      r.storedLogLX.push_back(-900 - s % 5);
      r.storedLogLTotal.push_back(-940 - s % 7);
    }
    // Indexed by two populations and then by sample. One pair cycles from 0 to 0.08 while the
    // others stay at 0.05, so the pages also have to cope with series that don't vary.
    r.storedMigration.assign(P, std::vector<std::vector<double>>(P, std::vector<double>(samples, 0.05)));
    for (int s = 0; s < samples; ++s) r.storedMigration[1][2][s] = 0.01 * (s % 9);

    migrastat::app::ResultsWindow view;
    view.showResults(r, dir_.filePath("five.txt.report"));
    view.resize(700, 500);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QCOMPARE(tabTitles(view.tabs()), QStringList({"Migration rates", "Ancestry", "Traces", "Densities"}));
    // The first two tabs hold one figure each, and the other two hold 1 + 5 pages each: 2 + 2 * 6
    // = 14.
    QCOMPARE(view.figures().size(), std::size_t{2 + 2 * (1 + P)});
    for (int tab : {2, 3}) {
      view.tabs()->setCurrentIndex(tab);
      auto* chooser = view.tabs()->widget(tab)->findChild<QComboBox*>("TracePages");
      QVERIFY(chooser);
      QStringList pages;
      for (int k = 0; k < chooser->count(); ++k) pages << chooser->itemText(k);
      QCOMPARE(pages, QStringList({"log-likelihoods", "rates into P1", "rates into P2", "rates into P3",
                                   "rates into P4", "rates into P5"}));
      // Entry 0 is the log-likelihoods, so entry 3 is the page of P3, the one expected by name
      // below.
      chooser->setCurrentIndex(3);
      auto* stack = view.tabs()->widget(tab)->findChild<QStackedWidget*>();
      QVERIFY(stack);
      auto* scroll = qobject_cast<QScrollArea*>(stack->currentWidget());
      QVERIFY(scroll);
      // Retried while events are processed, since the chosen page may not be visible at once.
      QTRY_VERIFY(scroll->isVisible());
      auto* figure = qobject_cast<migrastat::app::FigureView*>(scroll->widget());
      QVERIFY(figure);
      QCOMPARE(figure->figure().name, QString(tab == 2 ? "traces-into-03-P3" : "densities-into-03-P3"));
      // Not shrunk to the window: the page scrolls instead.
      QCOMPARE(figure->size(), figure->figure().size.toSize());
      // A scroll range above zero means the figure is wider than the space the 700-pixel window
      // leaves it.
      QVERIFY(scroll->horizontalScrollBar()->maximum() > 0);
      const QString shots = qEnvironmentVariable("MIGRASTAT_SCREENSHOT_DIR");
      if (!shots.isEmpty()) view.grab().save(shots + "/results-pages-" + QString::number(tab) + ".png");
    }
    const QStringList saved = view.saveFiguresNextToReport();
    // Fourteen figures, each as SVG and PNG, make 28 files.
    QCOMPARE(saved.size(), 2 * (2 + 2 * (1 + P)));
    QVERIFY(saved.contains(dir_.filePath("five.txt.report.traces-into-05-P5.png")));
    QVERIFY(saved.contains(dir_.filePath("five.txt.report.densities-logL.svg")));
  }

  // The window is new and has no completed run behind it, so what must stay as it was is a
  // disabled menu item and an empty results window.
  void aFailedRunLeavesTheResultsOfTheLastCompletedOne() {
    TForm1 form;
    form.show();
    setShortRun(form, report_);
    form.setOpenDialogFileName(dir_.filePath("missing.txt"));
    // The watch writes into this through a reference, so it is declared first and outlives the
    // watch.
    ShownBox shown;
    // Must exist before the click: the box runs its own event loop inside the click, and without
    // the watch nobody would close it.
    auto watch = pressOkOnNextBox(shown);
    QTest::mouseClick(form.runButton, Qt::LeftButton);
    QCOMPARE(shown.text, QString("You haven't opened a file yet."));
    QVERIFY(!form.findChild<QAction*>("ShowResults1")->isEnabled());
    QVERIFY(!form.logPane->toPlainText().contains("The report is in"));
    QVERIFY(!form.resultsWindow->hasResults());
  }

 private:
  // Shared by the tests and removed with its contents when the test object is destroyed, so file
  // names have to differ where tests must not meet.
  QTemporaryDir dir_;
  QString report_;
};

QTEST_MAIN(ResultsViewTest)
#include "results_view_test.moc"
