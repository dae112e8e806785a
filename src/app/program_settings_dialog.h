#pragma once
// The program settings dialog: the eight settings texts of a run.
#include <QString>

#include "app/bottom_dialog.h"
#include "run/run_settings.h"

class QCheckBox;
class QLabel;
class QLineEdit;

namespace migrastat::app {

// Program Settings: the eight texts a run converts into its settings. The
// fields keep whatever was typed, after OK or Cancel alike.
class TOKHelpBottomDlg : public TOKBottomDlg {
  Q_OBJECT
 public:
  explicit TOKHelpBottomDlg(QWidget* parent = nullptr);

  // The texts as a run reads them, the seed first and the report path last.
  SettingsTexts texts() const;
  // Whether a run may go past the fixed capacities (--beyond-capacity).
  bool beyondCapacity() const;

  // The eight rows, top to bottom, each a field and its label. Their Qt
  // object names are the designer's (in comments): rows 6 and 7 hold Edit8
  // and Edit7, the names do not follow the rows.
  QLineEdit* seedField;               // Edit1, Label1
  QLineEdit* iterationsField;         // Edit2, Label2
  QLineEdit* samplingFrequencyField;  // Edit3, Label3
  QLineEdit* burnInField;             // Edit4, Label4
  QLineEdit* deltaPField;             // Edit5, Label5
  QLineEdit* deltaMField;             // Edit8, Label6
  QLineEdit* deltaFField;             // Edit7, Label7
  QLineEdit* reportPathField;         // Edit6, Label8
  QLabel* seedLabel;
  QLabel* iterationsLabel;
  QLabel* samplingFrequencyLabel;
  QLabel* burnInLabel;
  QLabel* deltaPLabel;
  QLabel* deltaMLabel;
  QLabel* deltaFLabel;
  QLabel* reportPathLabel;
  // Below the rows, unchecked at first: "Beyond the capacities"
  // (BeyondCapacityBox).
  QCheckBox* beyondCapacityBox;
};

}  // namespace migrastat::app
