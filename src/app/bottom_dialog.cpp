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
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
  setObjectName("OKBottomDlg");
  setWindowTitle("Dialog");
  setModal(true);

  Bevel1 = new QFrame(this);
  Bevel1->setObjectName("Bevel1");
  Bevel1->setFrameStyle(QFrame::Box | QFrame::Sunken);

  OKBtn = new QPushButton("OK", this);
  OKBtn->setObjectName("OKBtn");
  OKBtn->setDefault(true);
  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);

  // Esc rejects a QDialog of itself, which is what Cancel does.
  CancelBtn = new QPushButton("Cancel", this);
  CancelBtn->setObjectName("CancelBtn");
  CancelBtn->setAutoDefault(false);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  setTabOrder(OKBtn, CancelBtn);

  placeFrameAndButtons({384, 201}, {368, 161}, {79, 176}, {159, 176});
}

void TOKBottomDlg::placeFrameAndButtons(QSize client, QSize bevel, QPoint okAt, QPoint cancelAt) {
  setFixedSize(client);
  Bevel1->setGeometry(QRect(kBevelAt, bevel));
  Bevel1->lower();
  OKBtn->setGeometry(QRect(okAt, kButtonSize));
  CancelBtn->setGeometry(QRect(cancelAt, kButtonSize));
}

void TOKBottomDlg::fitFontToCaptions(const std::function<bool(const QFont&)>& captionsFit) {
  QFont candidate = font();
  if (candidate.pointSizeF() <= 0) candidate.setPointSizeF(QFontInfo(candidate).pointSizeF());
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
