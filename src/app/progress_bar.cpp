/*
 * Keeps a position within a range and paints it as a bar with a centred percentage. Both
 * setValue() and stepBy() go through changeValue(), which clamps the position and decides whether
 * a repaint is due; reset() repaints regardless.
 */
#include "app/progress_bar.h"

#include <QLinearGradient>
#include <QPainter>
#include <algorithm>
#include <qdrawutil.h>

namespace migrastat::app {
namespace {

const QColor kBarStart(0, 128, 128);  // teal
const QColor kBarEnd(0, 0, 255);      // blue
constexpr int kBevel = 1;

}  // namespace

// Qt does not clear the background of an opaque widget, so paintEvent() has to cover every pixel
// itself.
ProgressBar::ProgressBar(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

void ProgressBar::reset(int maximum, int step) {
  // Keeps the maximum from falling below the minimum, which std::clamp in changeValue() requires.
  maximum_ = std::max(maximum, minimum_);
  step_ = step;
  value_ = minimum_;
  update();
}

void ProgressBar::setValue(int value) { changeValue(value); }

void ProgressBar::stepBy(int count) {
  // Computed in 64 bits so that a large count cannot overflow before the clamp. From 95 with step
  // 10, one step gives 105, which ends at 100.
  changeValue(static_cast<long long>(value_) + static_cast<long long>(count) * step_);
}

void ProgressBar::changeValue(long long value) {
  const int clamped = static_cast<int>(std::clamp<long long>(value, minimum_, maximum_));
  if (clamped == value_) return;
  const int shownPercentage = percentage();
  const int shownWidth = barWidth();
  value_ = clamped;
  // With a range of 1000 and 220 pixels inside the bevel, positions 1 to 4 change nothing visible;
  // position 5 paints the first pixel, though the percentage is still 0.
  if (percentage() != shownPercentage || barWidth() != shownWidth) update();
}

int ProgressBar::percentage() const {
  const long long range = static_cast<long long>(maximum_) - minimum_;
  if (range <= 0) return 0;
  // Multiplies before dividing and rounds down: 999 of 1000 shows 99, and 100 appears only at the
  // maximum.
  return static_cast<int>((static_cast<long long>(value_) - minimum_) * 100 / range);
}

QString ProgressBar::text() const { return QString::number(percentage()) + '%'; }

int ProgressBar::barWidth() const {
  const long long range = static_cast<long long>(maximum_) - minimum_;
  const int inner = std::max(0, width() - 2 * kBevel);
  if (range <= 0) return 0;
  return static_cast<int>(inner * (static_cast<long long>(value_) - minimum_) / range);
}

void ProgressBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect outer = rect();
  const QRect inner = outer.adjusted(kBevel, kBevel, -kBevel, -kBevel);
  painter.fillRect(outer, Qt::white);
  qDrawShadePanel(&painter, outer, palette(), /*sunken=*/true, kBevel);

  // The gradient spans the whole groove, so the bar's end colour tells how far the run is.
  const QRect bar(inner.left(), inner.top(), barWidth(), inner.height());
  QLinearGradient gradient(inner.topLeft(), inner.topRight());
  gradient.setColorAt(0, kBarStart);
  gradient.setColorAt(1, kBarEnd);
  painter.fillRect(bar, gradient);

  // The percentage reads black on the ground and white on the bar.
  const QString shown = text();
  // The same text is drawn twice at the same place, each time clipped to one side of the bar's
  // end, so a digit across that edge changes colour in the middle.
  painter.setClipRect(inner.adjusted(bar.width(), 0, 0, 0));
  painter.setPen(Qt::black);
  painter.drawText(inner, Qt::AlignCenter, shown);
  painter.setClipRect(bar);
  painter.setPen(Qt::white);
  painter.drawText(inner, Qt::AlignCenter, shown);
}

}  // namespace migrastat::app
