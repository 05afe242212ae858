/*
 * Keeps a set of open menus, fed by an event filter on the application and by the signals of menus
 * given to watch(). Other pop-up windows are not tracked but looked up at each query.
 */
#include "Notch/PopupWatcher.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QWindow>

PopupWatcher& PopupWatcher::shared() {
  // The first call must come after the application object exists; otherwise this one watcher stays
  // without a parent and without a filter.
  static PopupWatcher* watcher = new PopupWatcher(QCoreApplication::instance());
  return *watcher;
}

PopupWatcher::PopupWatcher(QObject* parent) : QObject(parent) {
  if (auto* app = QCoreApplication::instance()) app->installEventFilter(this);
}

PopupWatcher::~PopupWatcher() {
  if (auto* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

void PopupWatcher::watch(QMenu* menu) {
  connect(menu, &QMenu::aboutToShow, this, [this, menu] { opened(menu); });
  connect(menu, &QMenu::aboutToHide, this, [this, menu] { closed(menu); });
}

bool PopupWatcher::isShowingPopup(const QWindow* except) const {
  // An open menu counts whatever `except` is; the exemption covers only the window scan below.
  if (!openMenus_.isEmpty()) return true;
  const auto windows = QGuiApplication::topLevelWindows();
  for (const QWindow* window : windows) {
    if (window != except && window->isVisible() && window->type() == Qt::Popup) return true;
  }
  return false;
}

bool PopupWatcher::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Show || event->type() == QEvent::Hide) {
    if (qobject_cast<QMenu*>(watched)) {
      if (event->type() == QEvent::Show) {
        opened(watched);
      } else {
        closed(watched);
      }
    }
  }
  // The filter only observes; false lets the event reach its receiver.
  return false;
}

void PopupWatcher::opened(QObject* menu) {
  // A menu may be reported by both its signal and the filter; the second report ends here.
  if (openMenus_.contains(menu)) return;
  openMenus_.insert(menu);
  // A menu destroyed while open must not keep the island open for ever.
  connect(menu, &QObject::destroyed, this, &PopupWatcher::forget, Qt::UniqueConnection);
}

void PopupWatcher::closed(QObject* menu) { openMenus_.remove(menu); }

void PopupWatcher::forget(QObject* menu) { openMenus_.remove(menu); }
