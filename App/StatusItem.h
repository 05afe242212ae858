#pragma once

#include <QIcon>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

#include "Shared/ZizoduProtocol.h"
#include "Settings/Feedback.h"

class AppUpdater;
class Clock;
class QAction;
class QColor;
class QMenu;
class QSettings;
class QSystemTrayIcon;
class TrayPresence;

// The application's one permanent control: a status-area icon with the notch glyph and a
// menu of Settings, Setup Guide, About, What's New (only for a recent update), Send Feedback,
// Check for Updates (only when updates are configured) and Quit. The What's New and update
// items are retitled each time the menu opens. Every item shows an icon: the desktop's, where its
// icon theme has one under a standard name, else the item's symbol (SymbolTable::icon); all of
// them pixels of one size, so that a host drawing the menu lines up the labels.
//
// The menu is built even where the desktop has no status area, so everything but the icon
// itself works the same. The icon follows the tray: made when one appears (also long after
// start), withdrawn when it goes. A click on the icon opens the menu. Owned by the application
// delegate for the life of the process. Main thread only.
class StatusItem : public QObject {
  Q_OBJECT

 public:
  struct Services {
    // Opens web and mail links in the desktop's chosen application.
    std::function<void(const QUrl&)> openURL;
    // Whether an agent's hooks are installed, for the feedback mail's diagnostics.
    std::function<bool(AgentKind)> isConnected;
    // The application's updater; null counts as not configured. Not owned.
    AppUpdater* updater = nullptr;
    // Where What's New keeps its state; null means the application's own settings. Not owned.
    QSettings* defaults = nullptr;
    // The time for What's New's recent-update window; null means the system clock. Not owned.
    const Clock* clock = nullptr;
    // Where the feedback mail reads the system facts.
    Feedback::SystemFiles systemFiles;
  };

  explicit StatusItem(Services services, QObject* parent = nullptr);
  ~StatusItem() override;
  StatusItem(const StatusItem&) = delete;
  StatusItem& operator=(const StatusItem&) = delete;

  // Builds the menu and the icon and shows the icon when the desktop has a status area.
  // Only the first call does anything.
  void install();

  // The glyph: 18 × 18 points, a stroked rounded square with a filled bar near its top, drawn
  // in `color` on transparency, `scale` pixels per point.
  static QImage statusGlyph(const QColor& color, int scale = 1);
  // The glyph as the tray shows it: white with a dark rim, so it stands out on light and dark
  // panels alike, `scale` pixels per point.
  static QImage panelGlyph(int scale = 1);
  // panelGlyph at 1×, 2× and 3×.
  static QIcon statusImage();

  // "Update to <version>…", or "Check for Updates…" when no update waits.
  static QString updateTitle(const QString& availableVersion);
  // "What's New in <version>…".
  static QString whatsNewTitle(const QString& version);

  // Null until installed.
  QMenu* menu() const { return menu_.get(); }
  // Null while the desktop has no tray.
  QSystemTrayIcon* trayIcon() const { return trayIcon_; }
  // The What's New item; null until installed.
  QAction* whatsNewItem() const { return whatsNewItem_; }
  // The update item; null until installed and for good when updates are not configured.
  QAction* updateItem() const { return updateItem_; }

 public Q_SLOTS:
  // Runs each time the menu is about to open: retitles the update item from the updater's
  // waiting version, and shows and titles the What's New item exactly when an update is
  // recent.
  void menuWillOpen();

  void openSettings();
  void openSetupGuide();
  // Switches the settings window to its About page, then brings it forward.
  void openAbout();
  // Opens the changelog entry of a recent update; nothing when there is none.
  void openWhatsNew();
  void sendFeedback();
  void checkForUpdates();

 private:
  std::optional<QString> recentUpdate() const;
  // Makes or withdraws the icon as the tray comes and goes.
  void followTray();

  // Set once in the constructor.
  Services services_;

  // Set once by install().
  std::unique_ptr<QMenu> menu_;  // a widget, so it cannot be a child of this object
  TrayPresence* tray_ = nullptr;          // child
  QSystemTrayIcon* trayIcon_ = nullptr;   // child; null while there is no tray
  QAction* whatsNewItem_ = nullptr;
  QAction* updateItem_ = nullptr;
};
