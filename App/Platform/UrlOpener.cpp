#include "Platform/UrlOpener.h"

#include <QDesktopServices>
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

bool DesktopUrlOpener::open(const QUrl& url) { return QDesktopServices::openUrl(url); }
