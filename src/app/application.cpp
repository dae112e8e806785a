#include "app/application.h"

#include <QApplication>
#include <QString>
#include <QStringDecoder>

namespace migrastat::app {

void initialiseApplication() {
  QApplication::setApplicationName("Migrastat");
  QApplication::setApplicationDisplayName(kApplicationTitle);
  QApplication::setApplicationVersion(MIGRASTAT_VERSION_TEXT);
}

QString displayText(const char* text, long long size) {
  const QByteArrayView bytes(text, static_cast<qsizetype>(size));
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString decoded = utf8.decode(bytes);
  if (!utf8.hasError()) return decoded;
  return QString::fromLatin1(bytes);
}

}  // namespace migrastat::app
