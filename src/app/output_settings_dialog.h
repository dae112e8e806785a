#pragma once
// The output settings dialog: the twelve check boxes of the report sections.
#include <array>

#include "app/bottom_dialog.h"
#include "report/output_switches.h"

class QCheckBox;
class QGroupBox;

namespace migrastat::app {

// Output settings: twelve check boxes, one per report section. The marks
// stay as the user left them, after OK or Cancel alike.
class TOKHelpBottomDlg1 : public TOKBottomDlg {
  Q_OBJECT
 public:
  explicit TOKHelpBottomDlg1(QWidget* parent = nullptr);

  // The marks as a run reads them, box 1 first.
  SwitchBoxes boxes() const;
  // CheckBox1 .. CheckBox12 by number.
  QCheckBox* checkBox(int number) const { return checkBoxes_[static_cast<std::size_t>(number - 1)]; }

  // The group of the twelve boxes, "Information printed to the output file"
  // (GroupBox1).
  QGroupBox* sectionsGroup;

 private:
  std::array<QCheckBox*, kSwitchCount> checkBoxes_{};
};

}  // namespace migrastat::app
