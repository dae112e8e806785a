/*
 * Sets the application's name, title and version in Qt, and turns raw bytes into display text
 * through the shared rule for written names.
 */
#include "app/application.h"

#include <QApplication>
#include <QString>

#include "text/written_text.h"

namespace migrastat::app {

void initialiseApplication() {
  QApplication::setApplicationName("Migrastat");
  QApplication::setApplicationDisplayName(kApplicationTitle);
  QApplication::setApplicationVersion(MIGRASTAT_VERSION_TEXT);
}

QString displayText(const char* text, long long size) {
  // The length is explicit, so the bytes need no terminating zero.
  const std::string written = text::writtenText(std::string_view(text, static_cast<std::size_t>(size)));
  return QString::fromUtf8(written.data(), static_cast<qsizetype>(written.size()));
}

}  // namespace migrastat::app
