// The Program Settings and Output settings dialogs: layout, initial texts
// and marks, tab order, and OK and Cancel keeping whatever was changed.
#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include "app/application.h"
#include "app/bottom_dialog.h"
#include "app/output_settings_dialog.h"
#include "app/program_settings_dialog.h"
#include "modal_helpers.h"

using migrastat::app::TOKBottomDlg;
using migrastat::app::TOKHelpBottomDlg;
using migrastat::app::TOKHelpBottomDlg1;
using migrastat::app::testing::ModalWatch;

namespace {

// Checks the fixed layout, starting values and behaviour of the settings dialogs against tables of
// expected rows and boxes. The tests build a dialog, look up its controls by object name and
// compare them with the table entries, then change controls and read them back through texts() and
// boxes(). Where a dialog runs modally, a ModalWatch set up beforehand does the user's part from
// inside exec(). Tests of keyboard focus first wait until the dialog is the active window.
struct ProgramRow {
  const char* label;
  const char* caption;
  // Object name of the line edit, given separately because its number can differ from the label's.
  const char* field;
  // The y position shared by the label and its field.
  int top;
  const char* initialText;
};

// Listed from top to bottom as on screen. Row 6 holds Edit8 and row 8 holds Edit6, so a field
// can't be found from its row number. Captions are compared exactly, including the double space in
// the first.
const ProgramRow kProgramRows[] = {
    {"Label1", "Random seed (should be a  positive integer)", "Edit1", 24, "10"},
    {"Label2", "Number of iterations", "Edit2", 57, "3000000"},
    {"Label3", "Sampling frequency", "Edit3", 90, "2000"},
    {"Label4", "Length of the burn-in", "Edit4", 123, "999999"},
    {"Label5", "Delta value for allele frequency (should be between 0 and 1)", "Edit5", 157, "0.15"},
    {"Label6", "Delta value for migration rate", "Edit8", 190, "0.15"},
    {"Label7", "Delta value for F, the level of inbreeding", "Edit7", 223, "0.15"},
    {"Label8", "Name of output file", "Edit6", 256, "output"},
};

// Expected state of one check box. The left edge of 24 and the height of 17 are the same for all
// of them and stand in the test instead.
struct OutputBox {
  const char* caption;
  int top;
  int width;
  bool checked;
};

// The position gives the number: entry 0 describes CheckBox1 and entry 11 describes CheckBox12, so
// inserting or moving an entry shifts the ones after it.
const OutputBox kOutputBoxes[] = {
    {"User-defined settings", 24, 370, true},
    {"Genotype and sampling information", 50, 370, true},
    {"Mean and variance of the posterior probabilities for each allele", 76, 370, true},
    {"Mean and variance of the posterior probabilities for each inbreeding value", 101, 370, true},
    {"Individual assignments", 127, 370, true},
    {"Posterior probabilities for missing data", 153, 370, false},
    {"Population summaries of individual assignment states", 179, 370, false},
    {"Mean and variance of the posterior probabilities for the migration rates", 204, 370, true},
    {"Number of times each proposed change was accepted", 230, 370, true},
    {"Number of times each frequency falls within 0.05 intervals", 256, 370, false},
    {"Changes in log likelihood values", 280, 193, false},
    {"Distribution of log likelihood values when the chain was sampled", 304, 329, true},
};

// Checks what the two settings dialogs have in common. A failed comparison returns from this
// helper only: the calling test is marked as failed but still goes on with its next line.
void checkFrameAndButtons(const TOKBottomDlg& dialog, QSize client, QSize bevel, QPoint ok, QPoint cancel) {
  QCOMPARE(dialog.size(), client);
  // Equal minimum and maximum sizes are what keep the dialog from being resized.
  QCOMPARE(dialog.minimumSize(), client);
  QCOMPARE(dialog.maximumSize(), client);
  QCOMPARE(dialog.findChild<QFrame*>("Bevel1")->size(), bevel);
  auto* okButton = dialog.findChild<QPushButton*>("OKBtn");
  auto* cancelButton = dialog.findChild<QPushButton*>("CancelBtn");
  QCOMPARE(okButton->text(), QString("OK"));
  QCOMPARE(cancelButton->text(), QString("Cancel"));
  QCOMPARE(okButton->pos(), ok);
  QCOMPARE(cancelButton->pos(), cancel);
  // The default button is the one Enter presses from another control, which closingKeepsEdits
  // relies on.
  QVERIFY(okButton->isDefault());
}

// Shows the dialog and gives it the keyboard, as a user opening it would.
bool showActive(QWidget& dialog) {
  dialog.show();
  dialog.activateWindow();
  // Focus and key presses depend on the window being active, and activation can arrive later than
  // show(). The result is false if it doesn't come in time, so callers have to check it.
  return QTest::qWaitForWindowActive(&dialog);
}

}  // namespace

class SettingsDialogsTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { migrastat::app::initialiseApplication(); }

  void baseDialogOnItsOwn() {
    TOKBottomDlg dialog;
    QCOMPARE(dialog.windowTitle(), QString("Dialog"));
    QVERIFY(dialog.findChild<QFrame*>("Bevel1"));
    // Only the step from OK to Cancel is checked here; the longer chain with the fields has a test
    // of its own.
    QCOMPARE(dialog.okButton->nextInFocusChain(), dialog.cancelButton);
  }

  void programSettingsRows() {
    TOKHelpBottomDlg dialog;
    QCOMPARE(dialog.objectName(), QString("OKHelpBottomDlg"));
    QCOMPARE(dialog.windowTitle(), QString("Program Settings"));
    checkFrameAndButtons(dialog, {463, 362}, {441, 305}, {102, 324}, {182, 324});
    for (const ProgramRow& row : kProgramRows) {
      auto* label = dialog.findChild<QLabel*>(row.label);
      auto* field = dialog.findChild<QLineEdit*>(row.field);
      // On failure the message names the field, which tells the rows of the loop apart.
      QVERIFY2(label && field, row.field);
      QCOMPARE(label->text(), QString(row.caption));
      QCOMPARE(label->pos(), QPoint(128, row.top));
      // The field ends at 24 + 90 = 114, which leaves 14 pixels before the label at 128.
      QCOMPARE(field->geometry(), QRect(24, row.top, 90, 21));
      QCOMPARE(field->text(), QString(row.initialText));
    }
  }

  // The box below the rows: unchecked, inside the frame, and what a run is asked for.
  void programSettingsBeyondCapacityBox() {
    TOKHelpBottomDlg dialog;
    auto* box = dialog.findChild<QCheckBox*>("BeyondCapacityBox");
    QVERIFY(box);
    QCOMPARE(box->text(), QString("Beyond the capacities"));
    QVERIFY(!box->isChecked());
    QVERIFY(!dialog.beyondCapacity());
    // contains() asks for the whole rectangle of the box, so one that sticks out of the frame by a
    // pixel fails.
    QVERIFY(dialog.findChild<QFrame*>("Bevel1")->geometry().contains(box->geometry()));
    QVERIFY(box->geometry().bottom() < dialog.okButton->geometry().top());
    box->setChecked(true);
    QVERIFY(dialog.beyondCapacity());
  }

  // Each row feeds the setting beside its label, whatever the field's name.
  void programSettingsTextsByControlName() {
    TOKHelpBottomDlg dialog;
    // A default-constructed set of texts serves as the reference, so the dialog and the run
    // settings have to agree on these two starting values.
    const migrastat::SettingsTexts initial;
    const migrastat::SettingsTexts read = dialog.texts();
    QCOMPARE(read.seed, initial.seed);
    QCOMPARE(read.reportPath, initial.reportPath);
    // Each field gets a different text, so two settings read from each other's field show up.
    // Edit7 has to arrive as deltaF and Edit8 as deltam.
    dialog.seedField->setText("1");
    dialog.iterationsField->setText("2");
    dialog.samplingFrequencyField->setText("3");
    dialog.burnInField->setText("4");
    dialog.deltaPField->setText("0.5");
    dialog.reportPathField->setText("report \u00e9.txt");
    dialog.deltaFField->setText("0.7");
    dialog.deltaMField->setText("0.8");
    const migrastat::SettingsTexts t = dialog.texts();
    QCOMPARE(t.seed, std::string("1"));
    QCOMPARE(t.iterations, std::string("2"));
    QCOMPARE(t.samplingFrequency, std::string("3"));
    QCOMPARE(t.burnIn, std::string("4"));
    QCOMPARE(t.deltap, std::string("0.5"));
    // The path is expected in the encoding Qt uses for file names, so the accented letter has to
    // go through encodeName and not through another conversion.
    QCOMPARE(t.reportPath, QFile::encodeName("report \u00e9.txt").toStdString());
    QCOMPARE(t.deltaF, std::string("0.7"));
    QCOMPARE(t.deltam, std::string("0.8"));
  }

  void tabGoesFromRowFiveToSevenToSixToEight() {
    TOKHelpBottomDlg dialog;
    QVERIFY(showActive(dialog));
    // Starting from a known control makes the recorded order the same each time.
    dialog.okButton->setFocus();
    QStringList visited = {QApplication::focusWidget()->objectName()};
    // Ten presses after the starting control give eleven names. The focus widget is asked for
    // again at each step, because the key has to go to the control that has the focus by then.
    for (int k = 0; k < 10; ++k) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      visited << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(visited, QStringList({"OKBtn", "CancelBtn", "Edit1", "Edit2", "Edit3", "Edit4", "Edit5", "Edit7", "Edit8",
                                   "Edit6", "BeyondCapacityBox"}));
  }

  void outputSettingsBoxes() {
    TOKHelpBottomDlg1 dialog;
    QCOMPARE(dialog.objectName(), QString("OKHelpBottomDlg1"));
    QCOMPARE(dialog.windowTitle(), QString("Output settings"));
    checkFrameAndButtons(dialog, {561, 398}, {505, 345}, {78, 364}, {166, 364});
    auto* group = dialog.findChild<QGroupBox*>("GroupBox1");
    QVERIFY(group);
    QCOMPARE(group->geometry(), QRect(40, 16, 449, 329));
    QCOMPARE(group->title(), QString("Information printed to the output file"));
    // Control numbers start at 1, while the table and boxes() start at 0: CheckBox5 goes with
    // kOutputBoxes[4] and boxes()[4].
    for (int number = 1; number <= 12; ++number) {
      const OutputBox& expected = kOutputBoxes[number - 1];
      auto* box = dialog.findChild<QCheckBox*>(QString("CheckBox%1").arg(number));
      QVERIFY(box);
      QCOMPARE(box, dialog.checkBox(number));
      // The positions compared below are relative to the group box, so the parent is checked
      // first.
      QCOMPARE(box->parentWidget(), group);
      QCOMPARE(box->text(), QString(expected.caption));
      QCOMPARE(box->geometry(), QRect(24, expected.top, expected.width, 17));
      QCOMPARE(box->isChecked(), expected.checked);
      QCOMPARE(dialog.boxes()[static_cast<std::size_t>(number - 1)], expected.checked);
    }
  }

  // The controls keep their sizes whatever the desktop's font: the dialogs
  // pick a font in which no caption is cut off.
  void captionsFitTheirControls_data() {
    QTest::addColumn<double>("applicationPoints");
    // Zero means that the application font is left alone.
    QTest::newRow("default font") << 0.0;
    QTest::newRow("large desktop font") << 14.0;
  }
  void captionsFitTheirControls() {
    QFETCH(double, applicationPoints);
    const QFont original = QApplication::font();
    if (applicationPoints > 0) {
      QFont large = original;
      large.setPointSizeF(applicationPoints);
      QApplication::setFont(large);
    }
    // Built while the enlarged font is in force, since the test is about dialogs created on such a
    // desktop.
    TOKHelpBottomDlg program;
    TOKHelpBottomDlg1 output;
    // Put back before the checks: a failed check returns at once and would leave the large font to
    // the tests that follow.
    QApplication::setFont(original);
    for (const QLabel* label : program.findChildren<QLabel*>())
      QVERIFY2(label->fontMetrics().horizontalAdvance(label->text()) <= label->width(),
               qPrintable(label->objectName()));
    // The size hint also counts the check mark and its spacing, which the width of the text alone
    // would miss.
    for (const QCheckBox* box : output.findChildren<QCheckBox*>())
      QVERIFY2(box->sizeHint().width() <= box->width(), qPrintable(box->objectName()));
  }

  // OK, Cancel, Esc and Enter all only close: the typed text and the changed
  // mark stay for the next run.
  void closingKeepsEdits_data() {
    QTest::addColumn<QString>("closeBy");
    QTest::addColumn<int>("result");
    QTest::newRow("Cancel") << "Cancel" << int(QDialog::Rejected);
    QTest::newRow("Esc") << "Esc" << int(QDialog::Rejected);
    QTest::newRow("OK") << "OK" << int(QDialog::Accepted);
    QTest::newRow("Enter") << "Enter" << int(QDialog::Accepted);
  }
  void closingKeepsEdits() {
    QFETCH(QString, closeBy);
    QFETCH(int, result);
    // Performs one of the four ways to close. Esc is sent to the dialog itself, but Enter goes to
    // whichever control has the focus, so that it has to reach the default button from there.
    auto close = [closeBy](TOKBottomDlg* dialog) {
      if (closeBy == "Cancel") dialog->cancelButton->click();
      if (closeBy == "OK") dialog->okButton->click();
      if (closeBy == "Esc") QTest::keyClick(dialog, Qt::Key_Escape);
      if (closeBy == "Enter") QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    };

    TOKHelpBottomDlg program;
    QWidget* shown = nullptr;
    // Set up before exec(), which doesn't return until the dialog closes. The action then runs
    // inside exec() and ends it.
    ModalWatch programWatch([&](QWidget* modal) {
      shown = modal;
      program.seedField->setFocus();
      // With the old text selected, typing replaces it: the result is 5 and not 10 with a 5 added.
      program.seedField->selectAll();
      QTest::keyClicks(program.seedField, "5");
      close(&program);
    });
    QCOMPARE(program.exec(), result);
    // Shows that the action ran and that the modal widget it met was this dialog.
    QCOMPARE(shown, &program);
    QCOMPARE(program.seedField->text(), QString("5"));
    QCOMPARE(program.texts().seed, std::string("5"));

    TOKHelpBottomDlg1 output;
    // The first watch has already acted and stopped polling, so only this one answers the second
    // dialog.
    ModalWatch outputWatch([&](QWidget* modal) {
      shown = modal;
      // Box 5 starts checked and box 11 unchecked, so the clicks turn one off and the other on.
      // They are read back below at indexes 4 and 10, with index 0 as a box nobody touched.
      output.checkBox(5)->click();
      output.checkBox(11)->click();
      // With the focus on a check box, Enter has to accept the dialog and leave the mark as it is.
      output.checkBox(5)->setFocus();
      close(&output);
    });
    QCOMPARE(output.exec(), result);
    QCOMPARE(shown, &output);
    const migrastat::SwitchBoxes boxes = output.boxes();
    QVERIFY(!boxes[4]);
    QVERIFY(boxes[10]);
    QVERIFY(boxes[0]);
  }

  void dialogIsCentredOnTheScreen() {
    TOKHelpBottomDlg dialog;
    QVERIFY(showActive(dialog));
    const QPoint centre = dialog.screen()->availableGeometry().center();
    // The two distances are added, so one pixel off in both directions still passes, as halving
    // odd sizes can cause. The available area leaves out space the desktop reserves, such as a
    // task bar.
    QVERIFY((dialog.frameGeometry().center() - centre).manhattanLength() <= 2);
  }
};

QTEST_MAIN(SettingsDialogsTest)
#include "settings_dialogs_test.moc"
