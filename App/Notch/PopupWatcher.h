#pragma once

#include <QObject>
#include <QSet>

class QMenu;
class QWindow;

// Knows whether a menu or a pop-up of the application is showing, during which the island
// neither closes on a click outside it nor when the pointer leaves it. Menus are seen through
// an application-wide event filter (a QMenu shown or hidden anywhere) and, for menus that are
// not drawn as widgets (the status item's menu exported to the desktop's tray), through
// watch(). Main thread only.
class PopupWatcher : public QObject {
  Q_OBJECT

 public:
  // The application's watcher, made on first use; lives as long as the application object.
  static PopupWatcher& shared();

  explicit PopupWatcher(QObject* parent = nullptr);
  ~PopupWatcher() override;

  // Counts `menu` as open between its aboutToShow and aboutToHide.
  void watch(QMenu* menu);
  // The number of the application's menus that are open now.
  int openMenus() const { return int(openMenus_.size()); }
  // A menu is open, or a visible pop-up window of the application other than `except`.
  bool isShowingPopup(const QWindow* except) const;

  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void opened(QObject* menu);
  void closed(QObject* menu);
  void forget(QObject* menu);

  QSet<QObject*> openMenus_;
};
