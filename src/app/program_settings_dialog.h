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

  // The texts as a run reads them: Edit1 the seed, ..., Edit6 the report path.
  SettingsTexts texts() const;
  // Whether a run may go past the fixed capacities (--beyond-capacity).
  bool beyondCapacity() const;

  // Rows 6 and 7 hold Edit8 and Edit7: the names do not follow the rows.
  QLineEdit* Edit1;
  QLineEdit* Edit2;
  QLineEdit* Edit3;
  QLineEdit* Edit4;
  QLineEdit* Edit5;
  QLineEdit* Edit6;
  QLineEdit* Edit7;
  QLineEdit* Edit8;
  QLabel* Label1;
  QLabel* Label2;
  QLabel* Label3;
  QLabel* Label4;
  QLabel* Label5;
  QLabel* Label6;
  QLabel* Label7;
  QLabel* Label8;
  // Below the rows, unchecked at first: "Beyond the capacities".
  QCheckBox* BeyondCapacityBox;
};

}  // namespace migrastat::app
