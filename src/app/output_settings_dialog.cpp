/*
 * Builds the output settings dialog and reads its marks back. The constructor places the check
 * boxes at fixed pixel positions, gives them their initial marks and chains them for the Tab key;
 * boxes() later copies the marks for a run. Box numbers start at 1 and array indexes at 0, so box
 * n sits at index n - 1.
 */
#include "app/output_settings_dialog.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QPushButton>
#include <QStyle>

namespace migrastat::app {
namespace {

constexpr int kBoxLeft = 24;
constexpr int kBoxHeight = 17;
// A larger kSwitchCount would still compile and leave the added tops at 0.
constexpr std::array<int, kSwitchCount> kBoxTops = {24, 50, 76, 101, 127, 153, 179, 204, 230, 256, 280, 304};

int boxWidth(int number) {
  if (number == 11) return 193;
  if (number == 12) return 329;
  return 370;
}

}  // namespace

TOKHelpBottomDlg1::TOKHelpBottomDlg1(QWidget* parent) : TOKBottomDlg(parent) {
  setObjectName("OKHelpBottomDlg1");
  setWindowTitle("Output settings");
  placeFrameAndButtons({561, 398}, {505, 345}, {78, 364}, {166, 364});

  sectionsGroup = new QGroupBox("Information printed to the output file", this);
  sectionsGroup->setObjectName("GroupBox1");
  sectionsGroup->setGeometry(40, 16, 449, 329);

  // The Tab chain starts at the Cancel button, so that button must exist by now.
  QWidget* previous = cancelButton;
  for (int number = 1; number <= kSwitchCount; ++number) {
    const std::size_t k = static_cast<std::size_t>(number - 1);
    auto* box = new QCheckBox(kSwitchCaptions[k], sectionsGroup);
    box->setObjectName(QString("CheckBox%1").arg(number));
    box->setGeometry(kBoxLeft, kBoxTops[k], boxWidth(number), kBoxHeight);
    box->setChecked(kInitialSwitchBoxes[k]);
    setTabOrder(previous, box);
    previous = box;
    checkBoxes_[k] = box;
  }

  // A font fits when the mark, its spacing and the caption stay within each box's own width and a
  // text line within its height.
  fitFontToCaptions([this](const QFont& font) {
    const QFontMetrics metrics(font);
    const int indicator = style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, this) +
                          style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, this);
    for (int number = 1; number <= kSwitchCount; ++number)
      if (indicator + metrics.horizontalAdvance(checkBox(number)->text()) > boxWidth(number)) return false;
    return metrics.height() <= kBoxHeight;
  });
}

SwitchBoxes TOKHelpBottomDlg1::boxes() const {
  SwitchBoxes marks{};
  for (std::size_t k = 0; k < marks.size(); ++k) marks[k] = checkBoxes_[k]->isChecked();
  return marks;
}

}  // namespace migrastat::app
