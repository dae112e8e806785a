#pragma once
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

namespace migrastat::app::testing {

// Watches for the next modal widget while it lives and hands it to action
// from inside the widget's own event loop, so that a test never blocks on a
// box or dialog. Acts once.
class ModalWatch {
 public:
  explicit ModalWatch(std::function<void(QWidget*)> action) : poll_(std::make_unique<QTimer>()) {
    poll_->setInterval(5);
    QObject::connect(poll_.get(), &QTimer::timeout, [this, action = std::move(action)] {
      QWidget* modal = QApplication::activeModalWidget();
      if (!modal) return;
      poll_->stop();
      fired_ = true;
      action(modal);
    });
    poll_->start();
  }
  ModalWatch(const ModalWatch&) = delete;
  ModalWatch& operator=(const ModalWatch&) = delete;

  bool fired() const { return fired_; }

 private:
  std::unique_ptr<QTimer> poll_;
  bool fired_ = false;
};

// What a message box showed, for the test to check after it was closed.
struct ShownBox {
  bool isMessageBox = false;
  QString text;
  QString title;
  int buttonCount = 0;
  bool hasOkButton = false;
};

// Records the next message box and closes it with its OK button.
inline std::unique_ptr<ModalWatch> pressOkOnNextBox(ShownBox& shown) {
  return std::make_unique<ModalWatch>([&shown](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    if (!box) {
      modal->close();
      return;
    }
    shown.isMessageBox = true;
    shown.text = box->text();
    shown.title = box->windowTitle();
    shown.buttonCount = static_cast<int>(box->buttons().size());
    QAbstractButton* ok = box->button(QMessageBox::Ok);
    shown.hasOkButton = ok != nullptr;
    if (ok)
      ok->click();
    else
      box->close();
  });
}

}  // namespace migrastat::app::testing
