#include "Platform/UrlOpener.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>
#include <atomic>

namespace {
std::atomic<UrlOpener*> overrideOpener{nullptr};
}

UrlOpener& UrlOpener::shared() {
  static DesktopUrlOpener desktop;
  if (UrlOpener* opener = overrideOpener.load()) return *opener;
  return desktop;
}

void UrlOpener::setShared(UrlOpener* opener) { overrideOpener.store(opener); }

bool DesktopUrlOpener::open(const QUrl& url) {
  if (!url.isValid()) return false;
  // xdg-open as found on PATH, with the address as its one argument: the desktop's own choice
  // of application, and the same road whatever Qt platform plugin is loaded.
  const QString xdgOpen = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
  if (!xdgOpen.isEmpty()) {
    return QProcess::startDetached(xdgOpen, {url.toString(QUrl::FullyEncoded)});
  }
  return QDesktopServices::openUrl(url);
}
