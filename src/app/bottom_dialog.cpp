/*
 * Builds a modal dialog of fixed size whose buttons only end it as accepted or rejected. The
 * constructor creates the frame and buttons before it places them, because placement works on
 * those children. Font fitting relies on a test the caller supplies, and a show event centres the
 * dialog.
 */
#include "app/bottom_dialog.h"

#include <QFrame>
#include <QPushButton>
#include <QScreen>

namespace migrastat::app {
namespace {

constexpr QPoint kBevelAt(8, 8);
constexpr QSize kButtonSize(75, 25);
constexpr double kSmallestFontPoints = 6.0;

}  // namespace

TOKBottomDlg::TOKBottomDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint) {
  setObjectName("OKBottomDlg");
  setWindowTitle("Dialog");
  setModal(true);

  frame = new QFrame(this);
  frame->setObjectName("Bevel1");
  frame->setFrameStyle(QFrame::Box | QFrame::Sunken);

  okButton = new QPushButton("OK", this);
  okButton->setObjectName("OKBtn");
  okButton->setDefault(true);
  connect(okButton, &QPushButton::clicked, this, &QDialog::accept);

  // Esc rejects a QDialog of itself, which is what Cancel does.
  cancelButton = new QPushButton("Cancel", this);
  cancelButton->setObjectName("CancelBtn");
  // Otherwise Cancel would become the default button on gaining focus, and Enter would no longer
  // mean OK.
  cancelButton->setAutoDefault(false);
  connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
  setTabOrder(okButton, cancelButton);

  placeFrameAndButtons({384, 201}, {368, 161}, {79, 176}, {159, 176});
}

void TOKBottomDlg::placeFrameAndButtons(QSize client, QSize bevel, QPoint okAt, QPoint cancelAt) {
  setFixedSize(client);
  frame->setGeometry(QRect(kBevelAt, bevel));
  // Behind its siblings, so the frame cannot cover controls that share its area.
  frame->lower();
  okButton->setGeometry(QRect(okAt, kButtonSize));
  cancelButton->setGeometry(QRect(cancelAt, kButtonSize));
}

void TOKBottomDlg::fitFontToCaptions(const std::function<bool(const QFont&)>& captionsFit) {
  QFont candidate = font();
  // A font sized in pixels reports -1 points, which gives the loop nothing to step down from.
  if (candidate.pointSizeF() <= 0) candidate.setPointSizeF(QFontInfo(candidate).pointSizeF());
  // Stops at the limit even if captions still do not fit; 6.3 points passes the test once more and
  // ends at 5.8.
  while (!captionsFit(candidate) && candidate.pointSizeF() > kSmallestFontPoints)
    candidate.setPointSizeF(candidate.pointSizeF() - 0.5);
  setFont(candidate);
}

void TOKBottomDlg::showEvent(QShowEvent* event) {
  // Centred on the screen, not over the main window.
  if (const QScreen* shownOn = screen()) {
    QRect frame = frameGeometry();
    frame.moveCenter(shownOn->availableGeometry().center());
    move(frame.topLeft());
  }
  QDialog::showEvent(event);
}

}  // namespace migrastat::app
