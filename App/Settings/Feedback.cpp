/*
 * Builds a mail link from facts read off the local system. compose() drives the chain: collect()
 * gathers the facts, body() formats them through details(), mailURL() encodes the result, and the
 * caller's callback receives the link. Nothing is cached, so each call reads the files and the
 * setting again. A fact that cannot be read gets a fallback text or is left out, so the mail can
 * still be made.
 */
#include "Settings/Feedback.h"

#include <QCoreApplication>
#include <QFile>
#include <QSettings>

#include "Agents/Sessions/AgentKindInfo.h"

namespace {

// One value of an os-release file: quotes removed and, inside double quotes, the shell
// escapes undone.
QString unquote(QString value) {
  value = value.trimmed();
  // The size check keeps a lone quote, which is front and back at once, from being cut as a pair.
  if (value.size() >= 2 && value.front() == u'\'' && value.back() == u'\'') {
    return value.mid(1, value.size() - 2);
  }
  if (value.size() >= 2 && value.front() == u'"' && value.back() == u'"') {
    const QString inner = value.mid(1, value.size() - 2);
    QString out;
    for (qsizetype i = 0; i < inner.size(); ++i) {
      // Steps over the backslash so the next character is taken as it stands: a\"b becomes a"b. A
      // backslash at the very end has nothing to escape and is kept.
      if (inner[i] == u'\\' && i + 1 < inner.size()) ++i;
      out += inner[i];
    }
    return out;
  }
  return value;
}

QString readFirstLine(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readLine(4096)).trimmed();
}

}  // namespace

namespace Feedback {

QString systemName(const SystemFiles& files) {
  for (const QString& path : files.osRelease) {
    QFile file(path);
    // The first file that opens decides, even if it holds neither key; later paths are tried only
    // when opening fails.
    if (!file.open(QIODevice::ReadOnly)) continue;
    QString name;
    QString version;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n')) {
      const qsizetype equals = line.indexOf(u'=');
      if (line.trimmed().startsWith(u'#') || equals < 0) continue;
      const QString key = line.left(equals).trimmed();
      // The whole key is compared, so PRETTY_NAME and VERSION_ID do not match. When a key is
      // repeated, its last value wins.
      if (key == QLatin1String("NAME")) name = unquote(line.mid(equals + 1));
      if (key == QLatin1String("VERSION")) version = unquote(line.mid(equals + 1));
    }
    if (name.isEmpty()) name = QStringLiteral("Linux");
    return version.isEmpty() ? name : name + u' ' + version;
  }
  return QStringLiteral("Linux");
}

QString machineModel(const SystemFiles& files) {
  QStringList parts;
  for (const char* entry : {"sys_vendor", "product_name"}) {
    const QString value = readFirstLine(files.dmiDirectory + u'/' + QLatin1String(entry));
    // Empty values are left out so that the join adds no stray space.
    if (!value.isEmpty()) parts << value;
  }
  return parts.join(u' ');
}

Diagnostics collect(const std::function<bool(AgentKind)>& isConnected, const SystemFiles& files) {
  Diagnostics facts;
  facts.version = QCoreApplication::applicationVersion();
  if (facts.version.isEmpty()) facts.version = QStringLiteral("?");
#ifdef TAMBERLYN_BUILD
  // The macro must expand to a string literal, since QStringLiteral accepts nothing else.
  facts.build = QStringLiteral(TAMBERLYN_BUILD);
#endif
  if (facts.build.isEmpty()) facts.build = QStringLiteral("?");
  facts.system = systemName(files);
  facts.model = machineModel(files);
  for (AgentKind kind : kAllAgentKinds) {
    // An empty isConnected function counts every agent as not connected.
    if (isConnected && isConnected(kind)) facts.connected << kind;
  }
  return facts;
}

QString details(const Diagnostics& diagnostics) {
  QString systemLine = diagnostics.system;
  if (!diagnostics.model.isEmpty()) systemLine += QStringLiteral(" \u00B7 ") + diagnostics.model;
  QStringList titles;
  for (AgentKind kind : diagnostics.connected) titles << AgentKindInfo::title(kind);
  const QString agents = titles.isEmpty() ? QStringLiteral("none connected") : titles.join(", ");
  return QStringLiteral("Tamberlyn ") + diagnostics.version + QStringLiteral(" (") +
         diagnostics.build + QStringLiteral(")\n") + systemLine + QStringLiteral("\nAgents: ") +
         agents;
}

QString body(const Diagnostics& diagnostics) {
  return QStringLiteral("\n\n---\n") + details(diagnostics);
}

QUrl mailURL(const QString& address, const QString& subject, const QString& body) {
  // Tested first because a mailto: link without a recipient can still be a well-formed URL.
  if (address.trimmed().isEmpty()) return {};
  // The address keeps the characters an address is made of; in the query everything but the
  // unreserved characters is encoded, so "&", "=", "+", "#" and line breaks in the text
  // cannot end or change a field.
  const QByteArray encoded = "mailto:" + QUrl::toPercentEncoding(address, "@+") +
                             "?subject=" + QUrl::toPercentEncoding(subject) +
                             "&body=" + QUrl::toPercentEncoding(body);
  const QUrl url = QUrl::fromEncoded(encoded, QUrl::StrictMode);
  return url.isValid() ? url : QUrl();
}

QString address() {
  // The default applies only when the key is absent. A stored blank address is returned as it is,
  // and mailURL() then gives an empty URL.
  return QSettings().value(kAddressKey, QString::fromLatin1(kDefaultAddress)).toString();
}

void compose(const std::function<bool(AgentKind)>& isConnected,
             const std::function<void(const QUrl&)>& open, const SystemFiles& files) {
  const QUrl url =
      mailURL(address(), QString::fromLatin1(kSubject), body(collect(isConnected, files)));
  if (url.isValid() && open) open(url);
}

}  // namespace Feedback
