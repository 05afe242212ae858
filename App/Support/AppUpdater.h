#pragma once

#include <QObject>
#include <QString>

// Update checks. No software-update framework is set up for this build (there is no signing
// key to check updates against), so the updater is never started: it is not configured, has
// no controller, never finds an update, and checking for updates does nothing. The status
// menu therefore offers no update item.
//
// Main thread only.
class AppUpdater : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString availableVersion READ availableVersion NOTIFY availableVersionChanged)
  Q_PROPERTY(bool isConfigured READ isConfigured CONSTANT)
  Q_PROPERTY(bool hasController READ hasController CONSTANT)
  Q_PROPERTY(QString currentVersion READ currentVersion CONSTANT)

 public:
  explicit AppUpdater(QObject* parent = nullptr);

  // The version of an update found in the background and not shown yet; empty when none.
  QString availableVersion() const { return availableVersion_; }
  // Whether updates are set up for this build: always false here.
  bool isConfigured() const { return false; }
  // Whether an updater controller exists (the settings' automatic-check switch needs one).
  bool hasController() const { return false; }
  // The running version, "–" (U+2013) when the application has none.
  static QString currentVersion();

  // Where the software-update framework's callbacks report a found update (a version) or its
  // end (empty). Notifies only on change.
  void setAvailableVersion(const QString& version);

  // The menu's update check: without a controller, nothing happens.
  Q_INVOKABLE void checkForUpdates() {}

 Q_SIGNALS:
  void availableVersionChanged();

 private:
  QString availableVersion_;
};
