#include "Support/ShortTime.h"

#include <QRegularExpression>

QString shortTime(const QLocale& locale, QTime time) {
  QString format = locale.timeFormat(QLocale::ShortFormat);
  // The seconds field and the separator before it (":ss", ".ss", " ss").
  static const QRegularExpression seconds(QStringLiteral("[^Hhmsap]?s{1,2}"));
  format.remove(seconds);
  return locale.toString(time, format.trimmed());
}
