/*
 * Paints a caption at a position computed afresh from the current width and font, so resizing
 * needs no stored layout.
 */
#include "app/caption_panel.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

namespace migrastat::app {

CaptionPanel::CaptionPanel(QWidget* parent) : QFrame(parent) {
  setFrameStyle(QFrame::Panel | QFrame::Raised);
  setLineWidth(1);
}

void CaptionPanel::setCaption(const QString& caption) {
  caption_ = caption;
  update();
}

void CaptionPanel::setCaptionLeftLimit(int x) {
  captionLeftLimit_ = x;
  update();
}

int CaptionPanel::captionLeft() const {
  const int textWidth = fontMetrics().horizontalAdvance(caption_);
  // With a width of 600, a 200 wide text starts at 200; an 800 wide one would give -100, so the
  // limit applies.
  return std::max((width() - textWidth) / 2, captionLeftLimit_);
}

void CaptionPanel::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  QPainter painter(this);
  const QRect line(captionLeft(), 0, width() - captionLeft(), height());
  painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, caption_);
}

}  // namespace migrastat::app
