#pragma once
// The common frame of the two settings dialogs, with OK and Cancel.
#include <QDialog>
#include <functional>

class QFrame;
class QPushButton;

namespace migrastat::app {

// The base of both settings dialogs: a lowered frame around the working area
// and OK and Cancel at the bottom. OK and Cancel only close the dialog; what
// the user typed or checked stays, whichever closed it.
class TOKBottomDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TOKBottomDlg(QWidget* parent = nullptr);

  // The lowered frame around the working area, and the two buttons (Qt
  // object names Bevel1, OKBtn, CancelBtn).
  QFrame* frame;
  QPushButton* okButton;
  QPushButton* cancelButton;

 protected:
  // Fixes the client area and places the frame and the two buttons.
  void placeFrameAndButtons(QSize client, QSize bevel, QPoint okAt, QPoint cancelAt);
  // The controls keep their sizes; where the font in use would clip a
  // caption, the dialog's font is made smaller until every caption fits.
  void fitFontToCaptions(const std::function<bool(const QFont&)>& captionsFit);

  void showEvent(QShowEvent* event) override;
};

}  // namespace migrastat::app
