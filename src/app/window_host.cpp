/*
 * Passes what a run reports on to the window's widgets and to standard output.
 */
#include "app/window_host.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <cstdio>
#include <iostream>

#include "app/application.h"
#include "app/progress_bar.h"

namespace migrastat::app {

void WindowHost::appendLogLine(const std::string& line) {
  logPane_.appendPlainText(displayText(line.data(), static_cast<long long>(line.size())));
}

void WindowHost::resetProgress(int maximum, int step) { progressBar_.reset(maximum, step); }

void WindowHost::stepProgressBy(int count) { progressBar_.stepBy(count); }

void WindowHost::showMessage(const std::string& text) {
  if (quiet_) return;
  QMessageBox box(QMessageBox::NoIcon, kApplicationTitle, displayText(text.data(), static_cast<long long>(text.size())),
                  QMessageBox::Ok, &window_);
  box.setObjectName("MessageBox");
  // Runs a nested event loop until the box is closed, so the caller waits here while the window
  // can still repaint.
  box.exec();
}

// User input is included, so a click on Stop is handled inside this call and stopRequested() can
// be true once it returns.
void WindowHost::processPendingMessages() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void WindowHost::writeStandardOutput(const std::string& line) {
  // Flushed at once: closing the window ends the process without unwinding.
  std::cout << line << '\n' << std::flush;
}

}  // namespace migrastat::app
