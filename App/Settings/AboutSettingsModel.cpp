/*
 * Backs the About page by passing each action on to a callback in the settings services and by
 * asking the updater for the version and its configuration. An action whose callback is unset does
 * nothing, and without an updater, updates count as not configured.
 */
#include "Settings/AboutSettingsModel.h"

#include "Support/AppUpdater.h"

AboutSettingsModel::AboutSettingsModel(const SettingsServices& services, QObject* parent)
    : QObject(parent), services_(services) {}

QString AboutSettingsModel::versionText() const {
  return QStringLiteral("Version ") + AppUpdater::currentVersion();
}

bool AboutSettingsModel::updatesConfigured() const {
  return services_.updater && services_.updater->isConfigured();
}

void AboutSettingsModel::openSetupGuide() {
  if (services_.openSetupGuide) services_.openSetupGuide();
}

void AboutSettingsModel::checkForUpdates() {
  if (services_.checkForUpdates) services_.checkForUpdates();
}

void AboutSettingsModel::sendFeedback() {
  if (services_.composeFeedback) services_.composeFeedback();
}

void AboutSettingsModel::quit() {
  if (services_.quit) services_.quit();
}
