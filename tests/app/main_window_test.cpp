// The main window as it opens: frame, panel, run button, progress bar, log
// pane, menus, and the hidden settings dialogs.
#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QDir>
#include <QFontMetrics>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>

#include "app/application.h"
#include "app/caption_panel.h"
#include "app/main_window.h"
#include "app/output_settings_dialog.h"
#include "app/program_settings_dialog.h"
#include "app/progress_bar.h"
#include "app/window_host.h"

using migrastat::app::TForm1;

namespace {

// Separators become "-", so one list comparison covers the texts, their order and the grouping.
QStringList menuItems(const QMenu* menu) {
  QStringList items;
  for (const QAction* action : menu->actions()) items << (action->isSeparator() ? QString("-") : action->text());
  return items;
}

// How far a pixel is from a colour, summed over the channels.
int colourDistance(QColor a, QColor b) {
  return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

}  // namespace

// Qt Test runs the private slots in the order they are declared. The tests build their own
// widgets, so no bar value or enabled state carries over from one to the next.
class MainWindowTest : public QObject {
  Q_OBJECT
 private slots:
  // Qt Test calls this slot once, before the others, so the application is set up before the first
  // form exists.
  void initTestCase() { migrastat::app::initialiseApplication(); }

  void windowHasItsTitleSizeAndPlace() {
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(QApplication::applicationDisplayName(), QString("Migrastat 1.2"));
    QCOMPARE(form.objectName(), QString("Form1"));
    QCOMPARE(form.windowTitle(), QString("Migrastat"));
    // Frame geometry includes the title bar and borders the platform adds, so it is read only
    // after the window is exposed.
    QCOMPARE(form.frameGeometry().topLeft(), QPoint(133, 185));
    QCOMPARE(form.frameGeometry().size(), QSize(692, 523));
  }

  void panelCarriesTheGreenButtonAndItsCaption() {
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    auto* panel = form.findChild<migrastat::app::CaptionPanel*>("Panel1");
    QVERIFY(panel);
    QCOMPARE(panel->height(), 25);
    QCOMPARE(panel->width(), form.centralWidget()->width());
    // In the form's coordinates the panel starts at the left edge, directly below the menu bar.
    QCOMPARE(panel->mapTo(&form, QPoint(0, 0)), QPoint(0, form.menuBar()->height()));
    // The caption must match to the last blank: 14 characters of words and 183 spaces, 197 in all.
    QCOMPARE(panel->caption(), "Hit to Proceed" + QString(183, ' '));

    auto* button = form.findChild<QToolButton*>("SpeedButton1");
    QVERIFY(button);
    QCOMPARE(button->parentWidget(), panel);
    QCOMPARE(button->geometry(), QRect(24, 1, 23, 22));
    QCOMPARE(button->focusPolicy(), Qt::NoFocus);
    const QImage picture = button->icon().pixmap(16, 16).toImage();
    QCOMPARE(picture.size(), QSize(16, 16));
    // The picture's pixels run from 0 to 15, so these are the four corners and a point on the top
    // and left edges.
    for (QPoint rim : {QPoint(0, 0), QPoint(15, 0), QPoint(0, 15), QPoint(15, 15), QPoint(7, 0), QPoint(0, 7)})
      QCOMPARE(picture.pixelColor(rim), QColor(Qt::black));
    // (1, 1) and (14, 14) touch the rim diagonally, which limits the black border there to one
    // pixel.
    for (QPoint inside : {QPoint(1, 1), QPoint(14, 14), QPoint(8, 8)})
      QCOMPARE(picture.pixelColor(inside), QColor(0, 255, 0));

    // The Stop button beside it: red, and idle until a run starts.
    auto* stop = form.findChild<QToolButton*>("StopButton");
    QVERIFY(stop);
    QCOMPARE(stop->parentWidget(), panel);
    // The first button covers x = 24 to 46, so a gap of two pixels remains before 49.
    QCOMPARE(stop->geometry(), QRect(49, 1, 23, 22));
    QVERIFY(!stop->isEnabled());
    QVERIFY(!stop->toolTip().isEmpty());
    const QImage red = stop->icon().pixmap(16, 16).toImage();
    QCOMPARE(red.pixelColor(0, 0), QColor(Qt::black));
    QCOMPARE(red.pixelColor(8, 8), QColor(220, 0, 0));

    // The blanks put the words left of the centre, clear of the buttons and the progress bar.
    const int wordsWidth = panel->fontMetrics().horizontalAdvance("Hit to Proceed");
    // QRect::right() is the last column inside the rectangle, here 49 + 23 - 1 = 71, so the words
    // must start at 72 or later.
    QVERIFY(panel->captionLeft() > stop->geometry().right());
    QVERIFY(panel->captionLeft() + wordsWidth < panel->width() / 2);
    QVERIFY(panel->captionLeft() + wordsWidth < form.progressBar->x());
  }

  void progressBarOpensEmptyAndShowsAPercentage() {
    TForm1 form;
    auto* bar = form.findChild<migrastat::app::ProgressBar*>("dxfProgressBar1");
    QVERIFY(bar);
    QCOMPARE(bar->parentWidget(), form.captionPanel);
    // The position is relative to the panel, the bar's parent, not to the form.
    QCOMPARE(bar->geometry(), QRect(344, 8, 222, 16));
    QCOMPARE(bar->minimum(), 0);
    QCOMPARE(bar->maximum(), 100);
    QCOMPARE(bar->value(), 0);
    QCOMPARE(bar->step(), 10);
    QCOMPARE(bar->text(), QString("0%"));
    // The argument counts steps, not units: one step of 10 moves the value from 0 to 10.
    bar->stepBy(1);
    QCOMPARE(bar->value(), 10);
    QCOMPARE(bar->text(), QString("10%"));
  }

  // Qt Test pairs this slot with progressBarSteps by its _data suffix and runs that test once per
  // row. The column names and types must agree with the QFETCH lines there.
  void progressBarSteps_data() {
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("stepCalls");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("a run's first step") << 3000000 << 1 << 1 << 1 << "0%";
    // 2999 of 3000 is 99.97%, which must not show as 100% before the last iteration.
    QTest::newRow("percent rounds down") << 3000 << 1 << 2999 << 2999 << "99%";
    QTest::newRow("all iterations") << 3000 << 1 << 3000 << 3000 << "100%";
    // Four steps of 2 would reach 8; the value stops at 5.
    QTest::newRow("never beyond the maximum") << 5 << 2 << 4 << 5 << "100%";
    // A maximum of 0 leaves nothing to divide by, and the expected text is 0%, not 100%.
    QTest::newRow("no iterations") << 0 << 1 << 0 << 0 << "0%";
    // A negative maximum behaves like 0: three steps leave the value at 0.
    QTest::newRow("negative iterations") << -4 << 1 << 3 << 0 << "0%";
    // The maximum lies near the int limit of 2147483647, and 1000 steps are still far below one
    // percent.
    QTest::newRow("long run, no overflow") << 2000000000 << 1 << 1000 << 1000 << "0%";
  }
  void progressBarSteps() {
    QFETCH(int, maximum);
    QFETCH(int, step);
    QFETCH(int, stepCalls);
    QFETCH(int, value);
    QFETCH(QString, text);
    TForm1 form;
    // The host is given the form and two of its widgets; declared after the form, it is destroyed
    // before it.
    migrastat::app::WindowHost host(*form.logPane, *form.progressBar, form);
    form.progressBar->stepBy(3);  // a run starts from the empty bar, whatever came before
    host.resetProgress(maximum, step);
    QCOMPARE(form.progressBar->value(), 0);
    // Single steps, as in a run, so the limit at the maximum is met on the way and not in one
    // jump.
    for (int k = 0; k < stepCalls; ++k) host.stepProgressBy(1);
    QCOMPARE(form.progressBar->value(), value);
    QCOMPARE(form.progressBar->text(), text);
  }

  void progressBarPaintsATealToBlueBarOnWhite() {
    migrastat::app::ProgressBar bar;
    bar.resize(222, 16);
    bar.reset(100, 1);
    bar.setValue(80);
    // grab() renders the widget into a pixmap, so the bar need not be shown on screen.
    const QImage image = bar.grab().toImage();
    const QColor nearStart = image.pixelColor(3, 3);
    const QColor nearEnd = image.pixelColor(170, 3);  // filled: 80% of 220 is 176
    // Column 205 lies beyond the filled part, which ends near 176, and still inside the bar's 222
    // pixels.
    const QColor ground = image.pixelColor(205, 3);
    // The tolerance is tight here because the gradient has hardly begun, and wider at column 170,
    // where blue is near but not yet reached.
    QVERIFY2(colourDistance(nearStart, QColor(0, 128, 128)) < 12, qPrintable(nearStart.name()));
    QVERIFY2(colourDistance(nearEnd, QColor(0, 0, 255)) < 60, qPrintable(nearEnd.name()));
    // This fixes the direction of the gradient: blue rises from 128 towards 255 while green falls
    // from 128 towards 0.
    QVERIFY(nearEnd.blue() > nearStart.blue() && nearEnd.green() < nearStart.green());
    QCOMPARE(ground, QColor(Qt::white));
  }

  void logPaneStartsWithTheDirections() {
    TForm1 form;
    auto* memo = form.findChild<QPlainTextEdit*>("Memo1");
    QVERIFY(memo);
    const QStringList expected = {
        "Directions: after running the program, go to 'Open'",
        "under the 'File' option and choose your input file.",
        "",
        " ",
        "Next, choose your desired run and output parameters.",
        "These are described further in the documentation.",
        "",
        "Finally, hit the green button to continue running.",
    };
    // Compared line by line, so an empty line and the line holding a single space are told apart.
    QCOMPARE(memo->toPlainText().split('\n'), expected);
  }

  void menusHoldTheirItemsInOrder() {
    TForm1 form;
    auto* bar = form.findChild<QMenuBar*>("MainMenu1");
    QVERIFY(bar);
    QCOMPARE(bar, form.menuBar());
    const QList<QAction*> menus = bar->actions();
    QCOMPARE(menus.size(), 3);
    // The & marks the keyboard mnemonic and is part of what text() returns.
    QCOMPARE(menus[0]->text(), QString("&File"));
    QCOMPARE(menus[1]->text(), QString("Parameters"));
    QCOMPARE(menus[2]->text(), QString("&Results"));
    // Every item does something: New and Print Setup, which did nothing, are gone.
    QCOMPARE(menuItems(menus[0]->menu()),
             QStringList({"&Open...", "&Save log", "Save log &As...", "-", "&Print report...", "-", "E&xit"}));
    QCOMPARE(menuItems(menus[1]->menu()), QStringList({"program settings", "output settings"}));
    QCOMPARE(menuItems(menus[2]->menu()),
             QStringList({"&Show results", "Save &figures next to the report", "&Print figure..."}));
    // The name is passed as the failure message to show which action is absent. A failed check
    // leaves the test, so the loops below can use the pointers without testing them again.
    for (const char* name : {"Open1", "Save1", "SaveAs1", "Print1", "Exit1", "programsettings1", "outputsettings1",
                             "ShowResults1", "SaveFigures1", "PrintFigure1"})
      QVERIFY2(form.findChild<QAction*>(name), name);
    // What needs a completed run waits for one.
    for (const char* name : {"Print1", "ShowResults1", "SaveFigures1", "PrintFigure1"})
      QVERIFY2(!form.findChild<QAction*>(name)->isEnabled(), name);
    for (const char* name : {"Open1", "Save1", "SaveAs1", "Exit1"})
      QVERIFY2(form.findChild<QAction*>(name)->isEnabled(), name);
  }

  void dialogsExistHiddenFromTheStart() {
    TForm1 form;
    form.show();
    auto* program = form.findChild<migrastat::app::TOKHelpBottomDlg*>("OKHelpBottomDlg");
    auto* output = form.findChild<migrastat::app::TOKHelpBottomDlg1*>("OKHelpBottomDlg1");
    // Both dialogs must already be children of the form, though nothing has opened them; the lines
    // below dereference the pointers.
    QVERIFY(program && output);
    QVERIFY(!program->isVisible());
    QVERIFY(!output->isVisible());
    QCOMPARE(program->seedField->text(), QString("10"));
    QVERIFY(output->checkBox(12)->isChecked());
  }

  // Pictures for looking at by eye: MIGRASTAT_SCREENSHOT_DIR=/tmp/shots.
  void screenshotsOnRequest() {
    // An unset variable and an empty one both give an empty string, and the test is then reported
    // as skipped.
    const QString folder = qEnvironmentVariable("MIGRASTAT_SCREENSHOT_DIR");
    if (folder.isEmpty()) QSKIP("MIGRASTAT_SCREENSHOT_DIR is not set");
    // Creates missing parent folders too; save() would fail in a folder that does not exist.
    QDir().mkpath(folder);
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.progressBar->reset(1000, 1);
    // 420 steps of 1 out of 1000 draw the bar at 42%.
    form.progressBar->stepBy(420);
    QVERIFY(form.grab().save(folder + "/main_window.png"));
    form.stopButton->setEnabled(true);  // as during a run
    QVERIFY(form.grab().save(folder + "/main_window_running.png"));
    for (QAction* menu : form.menuBar()->actions()) {
      // popup() returns at once, where exec() would block until the menu closes, so the picture
      // can be taken and the menu hidden before the next one.
      menu->menu()->popup(form.mapToGlobal(QPoint(0, 0)));
      QVERIFY(menu->menu()->grab().save(folder + "/" + menu->menu()->objectName() + ".png"));
      menu->menu()->hide();
    }
    // The casts give both list elements one type, which the braced list needs to be deduced.
    for (QDialog* dialog : {static_cast<QDialog*>(form.programSettings), static_cast<QDialog*>(form.outputSettings)}) {
      // show() does not block as exec() would, so the loop goes on to take the picture.
      dialog->show();
      QVERIFY(QTest::qWaitForWindowExposed(dialog));
      QVERIFY(dialog->grab().save(folder + "/" + dialog->objectName() + ".png"));
      dialog->hide();
    }
  }
};

// Supplies main(), which creates the application object and runs the slots. The .moc file is
// included after it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
