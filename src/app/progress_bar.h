#pragma once
// The window's progress bar, painted as a whole percentage.
#include <QWidget>

namespace migrastat::app {

// A horizontal progress bar that shows its position as a whole percentage of
// its range, with a solid teal-to-blue bar on a white ground in a lowered
// bevel. A run steps it once per iteration, so stepping only schedules a
// repaint when the percentage or the bar's painted width changes.
class ProgressBar : public QWidget {
  Q_OBJECT
 public:
  explicit ProgressBar(QWidget* parent = nullptr);

  int minimum() const { return minimum_; }
  int maximum() const { return maximum_; }
  int value() const { return value_; }
  int step() const { return step_; }
  // A new maximum and step; the position goes back to the minimum.
  void reset(int maximum, int step);
  void setValue(int value);
  // Advances the position by count steps, never beyond the maximum.
  void stepBy(int count);
  // Position as a whole percentage of the range; 0 for an empty range.
  int percentage() const;
  // The text the bar shows, such as "42%".
  QString text() const;

  QSize sizeHint() const override { return {222, 16}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int barWidth() const;
  void changeValue(long long value);

  int minimum_ = 0;
  int maximum_ = 100;
  int value_ = 0;
  int step_ = 10;
};

}  // namespace migrastat::app
