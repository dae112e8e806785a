#pragma once
// The raised panel with a centred caption above the log pane.
#include <QFrame>
#include <QString>

namespace migrastat::app {

// A raised panel with a one-line caption centred in the panel as a whole,
// trailing blanks included: a caption padded with blanks therefore stands
// left of the centre. The caption never starts left of captionLeftLimit, so
// that wide blanks of a large font cannot push the words under the controls
// at the panel's left end or out of sight.
class CaptionPanel : public QFrame {
  Q_OBJECT
 public:
  explicit CaptionPanel(QWidget* parent = nullptr);

  const QString& caption() const { return caption_; }
  void setCaption(const QString& caption);
  void setCaptionLeftLimit(int x);
  // Where the caption's first character is painted.
  int captionLeft() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString caption_;
  int captionLeftLimit_ = 0;
};

}  // namespace migrastat::app
