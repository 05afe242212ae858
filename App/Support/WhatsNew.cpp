/*
 * Detects an upgrade by comparing the version stored at the previous launch with the running one,
 * and builds the changelog link. checkAtLaunch() replaces the stored version as it runs, so a
 * second call in the same launch finds equal versions and returns nothing. What lasts is the
 * version and time it leaves in the settings, which recentUpdate() reads back.
 */
#include "Support/WhatsNew.h"

#include <QCoreApplication>

namespace {

// ASCII digits only; QChar::isDigit would also accept the digits of other scripts.
bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// The digit run starting at `i`, without its leading zeros; `i` moves past it.
QStringView digitRun(QStringView text, qsizetype& i) {
  while (i < text.size() && text[i] == u'0') ++i;
  // A run made up of zeros gives an empty view, so "0" and "00" compare equal.
  const qsizetype start = i;
  while (i < text.size() && isDigit(text[i])) ++i;
  return text.mid(start, i - start);
}

}  // namespace

namespace WhatsNew {

QString currentVersion() {
  const QString version = QCoreApplication::applicationVersion();
  return version.isEmpty() ? QStringLiteral("0") : version;
}

int compareVersions(QStringView a, QStringView b) {
  qsizetype i = 0;
  qsizetype j = 0;
  while (i < a.size() && j < b.size()) {
    if (isDigit(a[i]) && isDigit(b[j])) {
      // Compared as numbers of any length: more digits is larger, else digit by digit.
      const QStringView x = digitRun(a, i);
      const QStringView y = digitRun(b, j);
      // For "1.9" and "1.10" the last runs are "9" and "10": the lengths 1 and 2 settle it.
      // Nothing is converted to an integer, so a long run cannot overflow.
      if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
      if (const int order = x.compare(y); order != 0) return order < 0 ? -1 : 1;
      continue;
    }
    if (a[i] != b[j]) return a[i] < b[j] ? -1 : 1;
    ++i;
    ++j;
  }
  // The texts agree up to the end of one of them, so the one with characters left is higher.
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

std::optional<QString> checkAtLaunch(QSettings& defaults, const Clock& clock,
                                     const QString& current) {
  const QVariant stored = defaults.value(kLastLaunchedVersionKey);
  const QString last = stored.isValid() ? stored.toString() : QString();
  // Written before the early returns, so a downgrade becomes the new baseline too: going from 2.0
  // to 1.9 and back to 2.0 reports an upgrade again.
  defaults.setValue(kLastLaunchedVersionKey, current);
  if (last.isEmpty() || last == current) return std::nullopt;
  if (compareVersions(last, current) >= 0) return std::nullopt;
  defaults.setValue(kUpdatedToVersionKey, current);
  defaults.setValue(kUpdatedAtKey, clock.now());
  return current;
}

std::optional<QString> recentUpdate(QSettings& defaults, const QDateTime& now,
                                    const QString& current) {
  const QVariant version = defaults.value(kUpdatedToVersionKey);
  if (!version.isValid()) return std::nullopt;
  const QVariant at = defaults.value(kUpdatedAtKey);
  // A value of another type, such as a date kept as text, is refused rather than converted.
  if (at.metaType().id() != QMetaType::QDateTime || !at.toDateTime().isValid()) {
    return std::nullopt;
  }
  const qint64 elapsed = at.toDateTime().secsTo(now);
  // A stored time later than `now` gives a negative number and passes; exactly 259200 seconds does
  // not.
  if (elapsed < kRecentSeconds && version.toString() == current) return current;
  return std::nullopt;
}

QUrl changelogURL(const QString& version) {
  // The default stands in only for an absent key; a host stored as empty text leads to an empty
  // URL.
  const QString host =
      QSettings().value(kWebSiteHostKey, QString::fromLatin1(kDefaultWebSiteHost)).toString();
  return changelogURL(version, host);
}

QUrl changelogURL(const QString& version, const QString& host) {
  if (host.isEmpty()) return {};
  QUrl url;
  url.setScheme(QStringLiteral("https"));
  // Strict mode rejects a malformed host instead of repairing it, which the next test then
  // catches.
  url.setHost(host, QUrl::StrictMode);
  if (!url.isValid() || url.host().isEmpty()) return {};
  url.setPath(QStringLiteral("/changelog"));
  url.setFragment(QStringLiteral("v") + version);
  return url.isValid() ? url : QUrl();
}

}  // namespace WhatsNew
