#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QToolButton>
#include <exception>

#include "app/application.h"
#include "app/main_window.h"

namespace {

// Test hooks for the window tests, which run this program without a display
// and without a user: MIGRASTAT_TEST_RUN_FILE chooses a genotype file and
// presses the run button; MIGRASTAT_TEST_CLOSE_AFTER_MS closes the window
// after that many milliseconds.
void applyTestHooks(migrastat::app::TForm1& form) {
  const QString runFile = qEnvironmentVariable("MIGRASTAT_TEST_RUN_FILE");
  if (!runFile.isEmpty()) {
    form.setOpenDialogFileName(runFile);
    QTimer::singleShot(0, form.runButton, &QToolButton::click);
  }
  bool isNumber = false;
  const int closeAfter = qEnvironmentVariableIntValue("MIGRASTAT_TEST_CLOSE_AFTER_MS", &isNumber);
  if (isNumber) QTimer::singleShot(closeAfter, &form, &QWidget::close);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  migrastat::app::initialiseApplication();
  try {
    migrastat::app::TForm1 form;
    form.show();
    applyTestHooks(form);
    return application.exec();
  } catch (const std::exception& failure) {
    QMessageBox::critical(nullptr, migrastat::app::kApplicationTitle, failure.what());
    return 1;
  }
}
