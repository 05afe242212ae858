#pragma once

#include <qqmlintegration.h>

#include <QObject>
#include <QString>

#include "Settings/SettingsServices.h"

// The About page: the application's name and version, and its four actions (the setup guide,
// the update check where updates are configured, the feedback mail, quitting). Main thread.
class AboutSettingsModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the settings window")
  // "Version 1.2", or "Version –" when the build has none.
  Q_PROPERTY(QString versionText READ versionText CONSTANT)
  Q_PROPERTY(bool updatesConfigured READ updatesConfigured CONSTANT)

 public:
  AboutSettingsModel(const SettingsServices& services, QObject* parent = nullptr);

  QString versionText() const;
  bool updatesConfigured() const;

  Q_INVOKABLE void openSetupGuide();
  Q_INVOKABLE void checkForUpdates();
  Q_INVOKABLE void sendFeedback();
  Q_INVOKABLE void quit();

 private:
  const SettingsServices services_;
};
