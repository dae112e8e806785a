/*
 * Builds the program settings dialog from a table of rows and hands its contents to a run as plain
 * texts. The constructor creates each field and label through the table, adds the capacity box
 * below, and then sets the Tab order and the font, which need all the widgets in place. texts()
 * and beyondCapacity() read the widgets afresh at each call, so a run gets what the dialog holds
 * at that moment.
 */
#include "app/program_settings_dialog.h"

#include <QCheckBox>
#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <array>

namespace migrastat::app {
namespace {

constexpr int kFieldLeft = 24;
constexpr QSize kFieldSize(90, 21);
constexpr int kLabelLeft = 128;
constexpr int kLabelRightMargin = 8;

std::string toStdString(const QString& text) { return text.toStdString(); }

}  // namespace

TOKHelpBottomDlg::TOKHelpBottomDlg(QWidget* parent) : TOKBottomDlg(parent) {
  setObjectName("OKHelpBottomDlg");
  setWindowTitle("Program Settings");
  placeFrameAndButtons({463, 362}, {441, 305}, {102, 324}, {182, 324});

  // The members are references to the dialog's own pointers, so the loop that walks the rows sets
  // seedField, seedLabel and the rest, which point at nothing usable before it.
  struct Row {
    QLineEdit*& field;
    QLabel*& label;
    const char* fieldName;
    const char* labelName;
    int top;
    const char* caption;
    const char* initialText;
  };
  // A new dialog shows the texts a run takes when nothing was typed.
  const SettingsTexts initial;
  // The initial texts are pointers into the strings of initial, so initial must stay alive and
  // unchanged until the loop has copied them into the fields.
  const std::array<Row, 8> rows{{
      {seedField, seedLabel, "Edit1", "Label1", 24, "Random seed (should be a  positive integer)",
       initial.seed.c_str()},
      {iterationsField, iterationsLabel, "Edit2", "Label2", 57, "Number of iterations", initial.iterations.c_str()},
      {samplingFrequencyField, samplingFrequencyLabel, "Edit3", "Label3", 90, "Sampling frequency",
       initial.samplingFrequency.c_str()},
      {burnInField, burnInLabel, "Edit4", "Label4", 123, "Length of the burn-in", initial.burnIn.c_str()},
      {deltaPField, deltaPLabel, "Edit5", "Label5", 157, "Delta value for allele frequency (should be between 0 and 1)",
       initial.deltap.c_str()},
      {deltaMField, deltaMLabel, "Edit8", "Label6", 190, "Delta value for migration rate", initial.deltam.c_str()},
      {deltaFField, deltaFLabel, "Edit7", "Label7", 223, "Delta value for F, the level of inbreeding",
       initial.deltaF.c_str()},
      {reportPathField, reportPathLabel, "Edit6", "Label8", 256, "Name of output file", initial.reportPath.c_str()},
  }};
  // What remains right of the label column: at a dialog width of 463 this is 463 - 128 - 8 = 327
  // pixels. The dialog must have its final width by now, since the labels do not follow a later
  // resize.
  const int labelWidth = width() - kLabelLeft - kLabelRightMargin;
  for (const Row& row : rows) {
    row.field = new QLineEdit(row.initialText, this);
    row.field->setObjectName(row.fieldName);
    row.field->setGeometry(QRect(QPoint(kFieldLeft, row.top), kFieldSize));
    row.label = new QLabel(row.caption, this);
    row.label->setObjectName(row.labelName);
    row.label->setGeometry(kLabelLeft, row.top, labelWidth, kFieldSize.height());
    row.label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    row.label->setBuddy(row.field);
  }

  beyondCapacityBox = new QCheckBox("Beyond the capacities", this);
  beyondCapacityBox->setObjectName("BeyondCapacityBox");
  beyondCapacityBox->setToolTip(
      "Take data past 5999 individuals, 19 populations, 34 loci or 40 alleles at a locus: the tables are "
      "sized to the data, limited only by memory");
  // The last row ends at 256 + 21 = 277, so the box starts 7 pixels below it.
  beyondCapacityBox->setGeometry(kFieldLeft, 284, 300, kFieldSize.height());

  // Tab goes from row 5 to row 7, then back up to row 6, then to row 8 and the box.
  QWidget* tabOrder[] = {okButton,    cancelButton, seedField,   iterationsField, samplingFrequencyField, burnInField,
                         deltaPField, deltaFField,  deltaMField, reportPathField, beyondCapacityBox};
  // Each call puts one widget right after its predecessor, so the pairs must be linked from first
  // to last.
  for (std::size_t k = 1; k < std::size(tabOrder); ++k) setTabOrder(tabOrder[k - 1], tabOrder[k]);

  // The check reads the captions from the finished widgets, so it has to come after the rows and
  // the box are created.
  fitFontToCaptions([this, labelWidth](const QFont& font) {
    const QFontMetrics metrics(font);
    for (const QLabel* label : {seedLabel, iterationsLabel, samplingFrequencyLabel, burnInLabel, deltaPLabel,
                                deltaMLabel, deltaFLabel, reportPathLabel})
      if (metrics.horizontalAdvance(label->text()) > labelWidth) return false;
    // Of the box's 300 pixels, 24 are set aside for the mark, which leaves 276 for the caption.
    if (metrics.horizontalAdvance(beyondCapacityBox->text()) > 300 - 24) return false;  // beside its mark
    // Keeps 4 pixels of a field's height free for its frame and margins: a text line may be at
    // most 17 pixels high.
    return metrics.height() <= kFieldSize.height() - 4;
  });
}

// Nothing is checked or trimmed here: an empty field or one that holds no number is passed on as
// typed.
SettingsTexts TOKHelpBottomDlg::texts() const {
  SettingsTexts t;
  t.seed = toStdString(seedField->text());
  t.iterations = toStdString(iterationsField->text());
  t.samplingFrequency = toStdString(samplingFrequencyField->text());
  t.burnIn = toStdString(burnInField->text());
  t.deltap = toStdString(deltaPField->text());
  t.deltam = toStdString(deltaMField->text());
  t.deltaF = toStdString(deltaFField->text());
  // The report name is a path: in the file system's own encoding.
  t.reportPath = QFile::encodeName(reportPathField->text()).toStdString();
  return t;
}

bool TOKHelpBottomDlg::beyondCapacity() const { return beyondCapacityBox->isChecked(); }

}  // namespace migrastat::app
